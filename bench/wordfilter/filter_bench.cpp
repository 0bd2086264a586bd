// Checking a chat line against the file list, as a ratio to converting the same line from
// UTF-8 to GB18030 with iconv (the conversion every checked line goes through anyway).
//
//   chat1k    a 1 KiB chat line, 5,000 words (target: at most 2x the conversion)
//   patho64k  a 64 KiB line built to defeat naive searches: long runs of one letter against
//             words that share long prefixes with it, and double-byte characters whose
//             trail byte starts a word, so a candidate ends at every character but starts
//             inside one; linearity compares it with the same pattern at 16 KiB
//   naive1k   the same 1 KiB check done word by word, for scale
#include "LumoraModel/model/illegal/CheckIllegalWord.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Text.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::string ToGb(const std::string& utf8) {
    return foundation::encodeText(utf8, foundation::TextEncoding::Gb18030).text;
}

char32_t RandomHan(std::mt19937& random) { return 0x4E00 + random() % (0x9FA5 - 0x4E00); }

struct Fixture {
    CCheckIllegalWord filter;
    std::vector<std::shared_ptr<CIllegalWord>> words;
    std::string chatUtf8, chatGb, patho16Utf8, patho16Gb, pathoUtf8, pathoGb;

    Fixture() {
        std::mt19937 random(5000);
        CIllegalDataList list;
        for (int i = 0; i < 5000; ++i) {
            std::string word;
            if (i % 10 == 0) {
                for (int k = 4 + random() % 5; k > 0; --k)
                    word.push_back(static_cast<char>('a' + random() % 26));
            } else {
                for (int k = 2 + random() % 3; k > 0; --k)
                    foundation::appendUtf8(word, RandomHan(random));
            }
            list.records.push_back({CIllegalData::kForbiddenWord, ToGb(word)});
        }
        // Long shared prefixes with the pathological line's letter run, and words that start
        // with the trail byte of its double-byte characters ("乤" is 81 61 in GB18030).
        for (int k = 8; k <= 64; k += 8)
            list.records.push_back({CIllegalData::kForbiddenWord, std::string(static_cast<size_t>(k), 'a') + "q"});
        list.records.push_back({CIllegalData::kForbiddenWord, ToGb("a乤")});
        list.records.push_back({CIllegalData::kForbiddenWord, ToGb("a乤乤乤z")});
        filter.ReplaceFileList(list);
        for (const CIllegalData& record : list.records) {
            words.push_back(std::make_shared<CIllegalWord>());
            words.back()->SetWord(record.text.c_str());
        }

        do {
            chatUtf8.clear();
            while (chatUtf8.size() < 1024 - 8) {
                if (random() % 5 == 0) {
                    chatUtf8 += random() % 2 ? " Hello " : " 666 ";
                } else {
                    foundation::appendUtf8(chatUtf8, RandomHan(random));
                }
            }
            chatGb = ToGb(chatUtf8);
        } while (!filter.CheckFileList(chatGb));

        patho16Utf8 = Pathological(16 * 1024);
        patho16Gb = ToGb(patho16Utf8);
        pathoUtf8 = Pathological(64 * 1024);
        pathoGb = ToGb(pathoUtf8);
        if (!filter.CheckFileList(pathoGb) || !filter.CheckFileList(patho16Gb)) {
            std::fprintf(stderr, "benchmark lines must be clean\n");
            std::abort();
        }
    }

    // Half runs of 'a' broken by spaces, half "乤" (81 61 in GB18030), about `size` bytes.
    static std::string Pathological(size_t size) {
        std::string line;
        while (line.size() < size / 2)
            line += std::string(60, 'a') + " ";
        while (line.size() < size)
            line += "乤";
        return line;
    }
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

void Convert(benchmark::State& state, const std::string& utf8) {
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    std::string out(utf8.size() * 2 + 16, '\0');
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(utf8.data());
        size_t inLeft = utf8.size();
        char* to = out.data();
        size_t outLeft = out.size();
        iconv(cd, &in, &inLeft, &to, &outLeft);
        benchmark::DoNotOptimize(to);
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8.size()));
}

void Check(benchmark::State& state, const std::string& gb, size_t utf8Size) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Data().filter.CheckFileList(gb));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8Size));
}

void BM_chat1k_iconv(benchmark::State& state) { Convert(state, Data().chatUtf8); }
void BM_chat1k_filter(benchmark::State& state) { Check(state, Data().chatGb, Data().chatUtf8.size()); }
void BM_patho16k_filter(benchmark::State& state) { Check(state, Data().patho16Gb, Data().patho16Utf8.size()); }
void BM_patho64k_iconv(benchmark::State& state) { Convert(state, Data().pathoUtf8); }
void BM_patho64k_filter(benchmark::State& state) { Check(state, Data().pathoGb, Data().pathoUtf8.size()); }
void BM_naive1k_filter(benchmark::State& state) {
    for (auto _ : state) {
        bool found = false;
        for (const auto& word : Data().words)
            found |= word->Match(Data().chatGb) == 0;
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_chat1k_iconv);
BENCHMARK(BM_chat1k_filter);
BENCHMARK(BM_patho16k_filter);
BENCHMARK(BM_patho64k_iconv);
BENCHMARK(BM_patho64k_filter);
BENCHMARK(BM_naive1k_filter);

// Keeps each run's time to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Data();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    auto ratio = [&](const char* name, const char* filter, const char* reference) {
        if (t.count(filter) && t.count(reference) && t.at(reference) > 0)
            std::printf("%-10s filter / iconv UTF-8->GB18030 = %.2f\n", name, t.at(filter) / t.at(reference));
    };
    std::printf("\n");
    ratio("chat1k", "BM_chat1k_filter", "BM_chat1k_iconv");
    ratio("patho64k", "BM_patho64k_filter", "BM_patho64k_iconv");
    ratio("naive1k", "BM_naive1k_filter", "BM_chat1k_iconv");
    if (t.count("BM_patho16k_filter") && t.count("BM_patho64k_filter"))
        std::printf("%-10s time per byte, 64 KiB / 16 KiB pathological line = %.2f\n", "linearity",
                    (t.at("BM_patho64k_filter") / double(Data().pathoGb.size())) /
                        (t.at("BM_patho16k_filter") / double(Data().patho16Gb.size())));
    benchmark::Shutdown();
    return 0;
}
