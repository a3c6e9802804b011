#pragma once
// A flag raised for as long as the object lives and lowered however the
// scope ends: a return, an exception, a coroutine cancelled while it waits.
// For "work under way" markers, which must never stay up after the work.

namespace sorvenia {

class BanderaMientras {
public:
    explicit BanderaMientras(bool& bandera) : bandera_(bandera) { bandera_ = true; }
    ~BanderaMientras() { bandera_ = false; }
    BanderaMientras(const BanderaMientras&) = delete;
    BanderaMientras& operator=(const BanderaMientras&) = delete;

private:
    bool& bandera_;
};

}  // namespace sorvenia
