// A library loaded by every program that links cpp-httplib (the stand-in
// model API, the test programs that carry it, the benchmarks): as it loads,
// it readies OpenSSL without an exit handler, before cpp-httplib readies it
// with one.
//
// cpp-httplib readies OpenSSL when it is loaded, before any code of the
// program runs, and OpenSSL then installs an exit handler that frees its
// locks and per-thread keys while the program's other threads still run: a
// thread that ends or uses OpenSSL during it crashes the process, and one
// that ends after it leaves its per-thread state behind, which a leak check
// reports. The application itself readies OpenSSL without that handler
// (prepararOpenSSL); these programs need the same before cpp-httplib starts.
// The libraries a program needs side by side start in the reverse of the
// order they are listed in, so this one is linked as a dependency of
// cpp-httplib, listed after it.
#include <openssl/crypto.h>

namespace {

[[gnu::constructor]] void prepararOpenSSLAlCargar() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

}  // namespace
