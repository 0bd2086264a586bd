// Checking chat lines against a word-list file of 5,000 words, as a ratio to converting the
// same lines from UTF-8 to GB18030 with iconv (the conversion every checked line goes
// through anyway), alternating figure and anchor round by round (bench/support/Rounds.h).
//
// The words and lines are drawn as chat is written: characters of GB2312's first level
// with a skewed frequency (Zipf over a fixed shuffle, so a few hundred characters make most
// of the text), a tenth of the words ASCII; a line's parts are 84 % such characters, 10 %
// ASCII and full-width punctuation, 4 % ASCII words and 2 % numbers (about a fifth of its
// characters ASCII). Every line is clean, the worst case: the whole line is searched.
//
//   chat1k      512 different 1 KiB lines (target: at most 1x the conversion)
//   bytes1k     the same with the general byte index, for scale
//   chat64k     one clean 64 KiB line; chat256k one of 256 KiB (target 1x each)
//   patho64k    a line built to defeat naive searches: long runs of one letter against
//               words that share long prefixes with it, and double-byte characters whose
//               trail byte starts a word; patho256k the same pattern four times longer.
//               Linearity: time per byte of the 256 KiB line over that of the 64 KiB one.
#include "LumoraModel/model/illegal/CheckIllegalWord.h"
#include "bench/support/Rounds.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Text.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using lumora_bench::RatioRounds;
using lumora_bench::SecondsPerCall;

std::string ToGb(const std::string& utf8) {
    return foundation::encodeText(utf8, foundation::TextEncoding::Gb18030).text;
}

// GB2312 level 1: rows B0-D7, cells A1-FE (row D7 ends at F9), as UTF-8.
std::vector<std::string> LevelOneCharacters() {
    std::string gb;
    for (int lead = 0xB0; lead <= 0xD7; ++lead)
        for (int trail = 0xA1; trail <= (lead == 0xD7 ? 0xF9 : 0xFE); ++trail) {
            gb.push_back(char(lead));
            gb.push_back(char(trail));
        }
    const std::string utf8 = foundation::decodeText(gb, foundation::TextEncoding::Gb18030).text;
    std::vector<std::string> out;
    for (std::size_t at = 0; at < utf8.size(); at += 3)
        out.push_back(utf8.substr(at, 3));
    return out;
}

// Draws characters with a Zipf skew over a fixed shuffle of the level-1 characters.
class SkewedCharacters {
public:
    explicit SkewedCharacters(std::mt19937& random) : m_characters(LevelOneCharacters()) {
        std::shuffle(m_characters.begin(), m_characters.end(), random);
        double sum = 0;
        for (std::size_t rank = 1; rank <= m_characters.size(); ++rank)
            m_cumulative.push_back(sum += 1.0 / double(rank));
    }
    const std::string& Draw(std::mt19937& random) const {
        const double u = std::uniform_real_distribution<double>(0, m_cumulative.back())(random);
        return m_characters[std::size_t(std::lower_bound(m_cumulative.begin(), m_cumulative.end(), u) -
                                        m_cumulative.begin())];
    }

private:
    std::vector<std::string> m_characters;
    std::vector<double> m_cumulative;
};

std::string AsciiWord(std::mt19937& random, int minimum, int maximum) {
    std::string word;
    for (int k = minimum + int(random() % unsigned(maximum - minimum + 1)); k > 0; --k)
        word.push_back(char((random() % 4 ? 'a' : 'A') + random() % 26));
    return word;
}

struct Fixture {
    CCheckIllegalWord filter;
    std::shared_ptr<const illegal::WordList> bytes;  // the same words, byte index
    std::vector<std::string> utf8Lines, gbLines;
    std::string long64Utf8, long64Gb, long256Utf8, long256Gb;
    std::string patho64Utf8, patho64Gb, patho256Utf8, patho256Gb;

    Fixture() {
        std::mt19937 random(5000);
        const SkewedCharacters characters(random);
        CIllegalDataList list;
        for (int i = 0; i < 5000; ++i) {
            std::string word;
            if (i % 10 == 0) {
                word = AsciiWord(random, 4, 8);
            } else {
                for (int k = 2 + int(random() % 3); k > 0; --k)
                    word += characters.Draw(random);
            }
            list.records.push_back({CIllegalData::kForbiddenWord, ToGb(word)});
        }
        // Long shared prefixes with the pathological line's letter run, and words that start
        // with the trail byte of its double-byte characters ("乤" is 81 61 in GB18030).
        for (int k = 8; k <= 64; k += 8)
            list.records.push_back({CIllegalData::kForbiddenWord, std::string(std::size_t(k), 'a') + "q"});
        list.records.push_back({CIllegalData::kForbiddenWord, ToGb("a乤")});
        list.records.push_back({CIllegalData::kForbiddenWord, ToGb("a乤乤乤z")});
        filter.ReplaceFileList(list);
        std::vector<illegal::WordList::Word> words;
        for (const CIllegalData& record : list.records) {
            auto word = std::make_shared<CIllegalWord>();
            word->SetWord(record.text.c_str());
            words.push_back(word);
        }
        bytes = std::make_shared<const illegal::WordList>(illegal::WordEncoding::Gb18030, words,
                                                          illegal::WordList::Index::Bytes);

        for (int i = 0; i < 512; ++i) {
            utf8Lines.push_back(CleanLine(random, characters, 1024));
            gbLines.push_back(ToGb(utf8Lines.back()));
        }
        long64Utf8 = CleanLine(random, characters, 64 * 1024);
        long64Gb = ToGb(long64Utf8);
        long256Utf8 = CleanLine(random, characters, 256 * 1024);
        long256Gb = ToGb(long256Utf8);
        patho64Utf8 = Pathological(64 * 1024);
        patho64Gb = ToGb(patho64Utf8);
        patho256Utf8 = Pathological(256 * 1024);
        patho256Gb = ToGb(patho256Utf8);
        for (const std::string* gb : {&long64Gb, &long256Gb, &patho64Gb, &patho256Gb})
            if (!filter.CheckFileList(*gb)) {
                std::fprintf(stderr, "benchmark lines must be clean\n");
                std::abort();
            }
    }

    // A line of about `size` UTF-8 bytes that contains no word: each part that would
    // complete a word where it ends is drawn again.
    std::string CleanLine(std::mt19937& random, const SkewedCharacters& characters, std::size_t size) {
        static const char* const kPunctuation[] = {"，", "。", "！", "？", "、", "：", "“", "”", ",", ".", "!", "?", " "};
        std::string line;
        std::vector<std::size_t> starts;  // of the parts, for the suffix to check
        while (line.size() < size - 8) {
            std::string part;
            const unsigned kind = random() % 100;
            if (kind < 84)
                part = characters.Draw(random);
            else if (kind < 94)
                part = kPunctuation[random() % (sizeof(kPunctuation) / sizeof(kPunctuation[0]))];
            else if (kind < 98)
                part.append(" ").append(AsciiWord(random, 2, 7)).append(" ");
            else
                part = std::to_string(random() % 1000);
            const std::size_t from = starts.size() > 12 ? starts[starts.size() - 12] : 0;
            if (!filter.CheckFileList(ToGb(line.substr(from) + part)))
                continue;
            starts.push_back(line.size());
            line += part;
        }
        return line;
    }

    // Half runs of 'a' broken by spaces, half "乤" (81 61 in GB18030), about `size` bytes.
    static std::string Pathological(std::size_t size) {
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

class Converter {
public:
    Converter() : m_cd(iconv_open("GB18030", "UTF-8")), m_out(512 * 1024 + 16, '\0') {}
    ~Converter() { iconv_close(m_cd); }
    void operator()(const std::string& utf8) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(utf8.data());
        std::size_t inLeft = utf8.size();
        char* to = m_out.data();
        std::size_t outLeft = m_out.size();
        iconv(m_cd, &in, &inLeft, &to, &outLeft);
        benchmark::DoNotOptimize(to);
    }

private:
    iconv_t m_cd;
    std::string m_out;
};

// Rounds of checking `gb` against converting `utf8`, line by line.
RatioRounds CheckAgainstConversion(benchmark::State& state, const std::vector<const std::string*>& gb,
                                   const std::vector<const std::string*>& utf8, bool byteIndex = false) {
    Converter convert;
    RatioRounds rounds;
    for (auto _ : state) {
        const double check = SecondsPerCall([&] {
            for (const std::string* line : gb)
                benchmark::DoNotOptimize(byteIndex ? Data().bytes->Contains(*line) : Data().filter.CheckFileList(*line));
        });
        rounds.Add(check, SecondsPerCall([&] {
            for (const std::string* line : utf8)
                convert(*line);
        }));
    }
    return rounds;
}

std::vector<const std::string*> Pointers(const std::vector<std::string>& lines) {
    std::vector<const std::string*> out;
    for (const std::string& line : lines)
        out.push_back(&line);
    return out;
}

void BM_chat1k(benchmark::State& state) {
    CheckAgainstConversion(state, Pointers(Data().gbLines), Pointers(Data().utf8Lines))
        .Report(state, "chat1k", "filter / iconv UTF-8->GB18030, 512 lines", 1.0);
}

void BM_bytes1k(benchmark::State& state) {
    CheckAgainstConversion(state, Pointers(Data().gbLines), Pointers(Data().utf8Lines), true)
        .Report(state, "bytes1k", "byte index / iconv, 512 lines", 0);
}

void BM_chat64k(benchmark::State& state) {
    CheckAgainstConversion(state, {&Data().long64Gb}, {&Data().long64Utf8})
        .Report(state, "chat64k", "filter / iconv, one 64 KiB line", 1.0);
}

void BM_chat256k(benchmark::State& state) {
    CheckAgainstConversion(state, {&Data().long256Gb}, {&Data().long256Utf8})
        .Report(state, "chat256k", "filter / iconv, one 256 KiB line", 1.0);
}

void BM_patho64k(benchmark::State& state) {
    CheckAgainstConversion(state, {&Data().patho64Gb}, {&Data().patho64Utf8})
        .Report(state, "patho64k", "filter / iconv, pathological 64 KiB", 0);
}

void BM_patho_linearity(benchmark::State& state) {
    RatioRounds rounds;
    const Fixture& d = Data();
    for (auto _ : state) {
        const double small = SecondsPerCall([&] { benchmark::DoNotOptimize(Data().filter.CheckFileList(d.patho64Gb)); });
        const double large = SecondsPerCall([&] { benchmark::DoNotOptimize(Data().filter.CheckFileList(d.patho256Gb)); });
        rounds.Add(large / double(d.patho256Gb.size()), small / double(d.patho64Gb.size()));
    }
    rounds.Report(state, "linearity", "time per byte, pathological 256 KiB / 64 KiB", 1.5);
}

}  // namespace

BENCHMARK(BM_chat1k)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bytes1k)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_chat64k)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_chat256k)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_patho64k)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_patho_linearity)->Iterations(lumora_bench::Rounds())->Unit(benchmark::kMillisecond);

LUMORA_BENCH_MAIN();
