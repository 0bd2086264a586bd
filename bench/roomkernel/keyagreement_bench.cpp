// The key agreement's costs next to OpenSSL's modular exponentiation of the same size:
// each benchmark reports "x_openssl", its time per operation divided by the reference's.
#include "RoomKernel/crypto/KeyExchange.h"
#include "bench/roomkernel/OpenSslReference.h"

#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <chrono>
#include <cstring>

namespace {

// OpenSSL: one 128-bit modular exponentiation with a 128-bit exponent.
double OpenSslModExpSeconds(int exponentations) {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM *m = BN_new(), *x = BN_new(), *e = BN_new(), *y = BN_new();
    BN_generate_prime_ex(m, 128, 0, nullptr, nullptr, nullptr);
    BN_rand_range(x, m);
    BN_rand_range(e, m);
    const double seconds = SecondsPerCall([&] {
        for (int i = 0; i < exponentations; ++i)
            BN_mod_exp(y, x, e, m, ctx);
    });
    BN_free(m);
    BN_free(x);
    BN_free(e);
    BN_free(y);
    BN_CTX_free(ctx);
    return seconds;
}

template <class Body>
void Measure(benchmark::State& state, double referenceSeconds, Body body) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["x_openssl"] = seconds / double(state.iterations()) / referenceSeconds;
}

void BM_ModExp128(benchmark::State& state) {
    CKeyExchange lib;
    uint32_t m[4], x[4] = {0x12345678, 0x9abcdef0, 0x0fedcba9, 0x01234567}, e[4], y[4];
    lib.BNMakePrime(m, 4, nullptr, 0);
    for (uint32_t& word : e)
        word = lib.MTRandom();
    e[3] &= 0x7FFFFFFF;
    Measure(state, OpenSslModExpSeconds(1), [&] {
        MyCryptLib::BNModExp(y, x, e, m, 4);
        benchmark::DoNotOptimize(y);
    });
}
BENCHMARK(BM_ModExp128);

void BM_MakeModulus(benchmark::State& state) {
    CKeyExchange exchange;
    Measure(state, OpenSslModExpSeconds(1), [&] {
        unsigned* words = nullptr;
        unsigned count = 0;
        exchange.MakeModulus(&words, &count);
        CKeyExchange::FreeBuffer(words);
    });
}
BENCHMARK(BM_MakeModulus);

void BM_OneAgreement(benchmark::State& state) {
    CKeyExchange exchange;
    unsigned* modulus = nullptr;
    unsigned count = 0;
    exchange.MakeModulus(&modulus, &count);
    uint32_t five[4] = {5}, secret[4] = {0x1111, 0x2222, 0x3333, 0x0444}, peer[4];
    MyCryptLib::BNModExp(peer, five, secret, modulus, 4);
    CKeyExchange::FreeBuffer(modulus);
    // An agreement is two exponentiations (the shared value and the public value).
    Measure(state, OpenSslModExpSeconds(2), [&] {
        unsigned char* out = nullptr;
        int length = 4;
        exchange.ComputeKey(peer, &out, &length);
        CKeyExchange::FreeBuffer(out);
    });
}
BENCHMARK(BM_OneAgreement);

}  // namespace

BENCHMARK_MAIN();
