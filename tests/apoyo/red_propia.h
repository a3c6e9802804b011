#pragma once
// A network of the test's own: the calling thread moves to a new network
// namespace whose loopback interface is up, so that what it starts from
// then on (children, sockets) sees only the test's own sockets in the
// kernel's tables and takes no port of the machine's. The thread moves back
// with the object. Needs root.

namespace sorvenia::prueba {

class RedPropia {
public:
    RedPropia();
    ~RedPropia();
    RedPropia(const RedPropia&) = delete;
    RedPropia& operator=(const RedPropia&) = delete;

    // Whether the thread is in the new network, its loopback up.
    bool lista() const { return lista_; }

private:
    int anterior_ = -1;  // the network the thread was in
    bool lista_ = false;
};

}  // namespace sorvenia::prueba
