// The key agreement's costs next to OpenSSL's BN_mod_exp on the same numbers, alternating
// round by round (bench/support/Rounds.h):
//
//   modexp128    one exponentiation, 128-bit modulus and exponent; for scale
//   agreement    ComputeKey (the shared value and the public value: two exponentiations with
//                the same secret exponent, the cipher keyed) against the two BN_mod_exp calls
//                of the same agreement; target at most 0.5
//   modulus      making the 128-bit prime modulus, against one BN_mod_exp; for scale
#include "RoomKernel/crypto/KeyExchange.h"
#include "bench/support/Rounds.h"

#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <vector>

namespace {

using lumora_bench::RatioRounds;
using lumora_bench::SecondsPerCall;

BIGNUM* ToBn(const uint32_t* words) {
    unsigned char le[16];
    CKeyExchange::WordsToBytes(words, le);
    return BN_lebin2bn(le, 16, nullptr);
}

// OpenSSL's side: BN_mod_exp of fixed operands, in a context kept across calls.
struct OpenSslExp {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* y = BN_new();
    ~OpenSslExp() {
        BN_free(y);
        BN_CTX_free(ctx);
    }
    void operator()(const BIGNUM* x, const BIGNUM* e, const BIGNUM* m) {
        BN_mod_exp(y, x, e, m, ctx);
        benchmark::DoNotOptimize(y);
    }
};

struct Numbers {
    uint32_t m[4], x[4], e[4];
    BIGNUM *bm, *bx, *be, *five;
    explicit Numbers(CKeyExchange& lib) {
        lib.BNMakePrime(m, 4, nullptr, 0);
        for (int i = 0; i < 4; ++i) {
            x[i] = lib.MTRandom();
            e[i] = lib.MTRandom();
        }
        x[3] &= 0x7FFFFFFF;  // below m
        e[3] |= 0x80000000;  // a full-width exponent
        bm = ToBn(m);
        bx = ToBn(x);
        be = ToBn(e);
        five = BN_new();
        BN_set_word(five, 5);
    }
    ~Numbers() {
        for (BIGNUM* n : {bm, bx, be, five})
            BN_free(n);
    }
};

void BM_modexp128(benchmark::State& state) {
    CKeyExchange lib;
    Numbers n(lib);
    OpenSslExp openssl;
    RatioRounds rounds;
    for (auto _ : state) {
        const double ours = SecondsPerCall([&] {
            uint32_t y[4];
            MyCryptLib::BNModExp(y, n.x, n.e, n.m, 4);
            benchmark::DoNotOptimize(y);
        });
        rounds.Add(ours, SecondsPerCall([&] { openssl(n.bx, n.be, n.bm); }));
    }
    rounds.Report(state, "modexp128", "one exponentiation / BN_mod_exp", 0);
}

void BM_agreement(benchmark::State& state) {
    CKeyExchange exchange;
    unsigned* modulus = nullptr;
    unsigned count = 0;
    exchange.MakeModulus(&modulus, &count);
    Numbers n(exchange);
    BN_free(n.bm);
    n.bm = ToBn(modulus);
    // The server's public value B = 5^s mod m.
    uint32_t five[4] = {5}, secret[4] = {0x1111, 0x2222, 0x3333, 0x0444}, peer[4];
    MyCryptLib::BNModExp(peer, five, secret, modulus, 4);
    CKeyExchange::FreeBuffer(modulus);
    BIGNUM* bpeer = ToBn(peer);
    OpenSslExp openssl;
    RatioRounds rounds;
    for (auto _ : state) {
        const double ours = SecondsPerCall([&] {
            unsigned char* out = nullptr;
            int length = 4;
            exchange.ComputeKey(peer, &out, &length);
            CKeyExchange::FreeBuffer(out);
        });
        rounds.Add(ours, SecondsPerCall([&] {
            openssl(bpeer, n.be, n.bm);
            openssl(n.five, n.be, n.bm);
        }));
    }
    BN_free(bpeer);
    rounds.Report(state, "agreement", "ComputeKey / its two BN_mod_exp", 0.5);
}

void BM_modulus(benchmark::State& state) {
    CKeyExchange exchange;
    Numbers n(exchange);
    OpenSslExp openssl;
    RatioRounds rounds;
    for (auto _ : state) {
        const double ours = SecondsPerCall(
            [&] {
                unsigned* words = nullptr;
                unsigned count = 0;
                exchange.MakeModulus(&words, &count);
                CKeyExchange::FreeBuffer(words);
            },
            0.2);
        rounds.Add(ours, SecondsPerCall([&] { openssl(n.bx, n.be, n.bm); }));
    }
    rounds.Report(state, "modulus", "making the modulus / BN_mod_exp", 0);
}

}  // namespace

BENCHMARK(BM_modexp128)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_agreement)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_modulus)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);

LUMORA_BENCH_MAIN();
