/*
 * Tests character segmentation, single-word search and masking, and the indexed word list, in
 * UTF-8 and GB18030. The main danger is a match that begins or ends inside a multibyte character,
 * so many cases place look-alike bytes across character borders. Found compares a lone word with a
 * one-word list, and ExpectBothIndexesAgree compares both list indexes with the brute-force
 * reference search. The random tests use fixed seeds, so a failing round comes back on the next
 * run.
 */
#include "LumoraModel/model/illegal/IllegalWord.h"
#include "LumoraModel/model/illegal/WordList.h"
#include "tests/wordfilter/BruteForceSearch.h"
#include "tests/wordfilter/WordFilterTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using illegal::WordEncoding;
using wordfilter_test::Gb;

namespace {

constexpr WordEncoding kUtf8 = WordEncoding::Utf8;
constexpr WordEncoding kGb = WordEncoding::Gb18030;

// Shared ownership lets the same word object serve alone and inside a WordList. The text goes in
// as a C string, so a word ends at its first NUL; SetWord's result is ignored, and an empty text
// leaves the word unset.
std::shared_ptr<const CIllegalWord> MakeWord(const std::string& text, WordEncoding encoding) {
    auto word = std::make_shared<CIllegalWord>(encoding);
    word->SetWord(text.c_str());
    return word;
}

// Asks the single word and the indexed list; both must agree.
bool Found(const std::string& word, const std::string& text, WordEncoding encoding) {
    const auto single = MakeWord(word, encoding);
    // Match answers 0 for found and 1 for not found.
    const bool byWord = single->Match(text) == 0;
    const illegal::WordList list(encoding, {single});
    EXPECT_EQ(list.Contains(text), byWord) << "word and list disagree on \"" << word << "\" in \"" << text << "\"";
    return byWord;
}

// Takes the text by value, so the in-place masking changes this copy and the caller's string stays
// as it was.
std::string Masked(const std::string& word, std::string text, WordEncoding encoding = kUtf8) {
    MakeWord(word, encoding)->Mask(text.data());
    return text;
}

TEST(CharacterBoundaries, SegmentWellFormedSequencesAndSplitTheRest) {
    // Bytes that form no complete character count one by one, so scanning resumes at the very next
    // byte. E4 B8 61 gives 1, 1, 1: the third byte is no continuation byte, and the letter 'a'
    // must not be swallowed. In the same way 81 30 20 starts like a four-byte form but fails at
    // its third byte.
    const struct {
        const char* name;
        std::string bytes;
        WordEncoding encoding;
        std::vector<size_t> lengths;
    } cases[] = {
        {"ascii", "aZ", kUtf8, {1, 1}},
        {"utf-8 2, 3, 4 bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", kUtf8, {2, 3, 4}},
        {"utf-8 lone continuation", "\x80" "a", kUtf8, {1, 1}},
        {"utf-8 truncated lead", "\xE4\xB8" "a", kUtf8, {1, 1, 1}},
        {"utf-8 overlong and surrogate", "\xC0\xAF\xED\xA0\x80", kUtf8, {1, 1, 1, 1, 1}},
        {"gb 2 bytes, trail a letter", "\xD6\xD0\x81\x41", kGb, {2, 2}},
        {"gb 4 bytes", "\x81\x30\x81\x30" "1", kGb, {4, 1}},
        {"gb lone lead before ascii control", "\x81\x20", kGb, {1, 1}},
        {"gb 0x80 and 0xFF alone", "\x80\xFF", kGb, {1, 1}},
        {"gb broken four-byte form", "\x81\x30\x20", kGb, {1, 1, 1}},
        {"gb lead at the end", "a\xD6", kGb, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> lengths;
        // The step reads the length that the body has just pushed, so lengths is not empty when
        // back() runs.
        for (size_t at = 0; at < c.bytes.size(); at += lengths.back())
            lengths.push_back(illegal::CharLengthAt(c.bytes, at, c.encoding));
        EXPECT_EQ(lengths, c.lengths);
    }
}

TEST(CharacterBoundaries, CountTheCharactersIconvWrites) {
    std::mt19937 random(7);
    // The ranges leave out the surrogates D800 to DFFF, which have no well-formed UTF-8. They
    // cover one- to four-byte UTF-8 characters, and each code point must count as one character in
    // both encodings.
    const char32_t ranges[][2] = {{0x20, 0x7E}, {0x80, 0x7FF}, {0x4E00, 0x9FA5}, {0xFF01, 0xFF5E}, {0x10000, 0x10FFFF}};
    for (int round = 0; round < 200; ++round) {
        std::string utf8;
        size_t characters = 0;
        for (int i = 0; i < 30; ++i) {
            const auto& range = ranges[random() % 5];
            // Both ends are included: the first range gives 0x20 plus a value from 0 to 94, so
            // 0x7E can occur.
            foundation::appendUtf8(utf8, range[0] + random() % (range[1] - range[0] + 1));
            ++characters;
        }
        const std::string gb = Gb(utf8);
        for (const auto& [bytes, encoding] : {std::pair{utf8, kUtf8}, std::pair{gb, kGb}}) {
            size_t counted = 0;
            for (size_t at = 0; at < bytes.size(); at += illegal::CharLengthAt(bytes, at, encoding))
                ++counted;
            EXPECT_EQ(counted, characters) << (encoding == kGb ? "GB18030 " : "UTF-8 ") << utf8;
        }
    }
}

TEST(IllegalWord, SetWordAndClear) {
    CIllegalWord word(kUtf8);
    EXPECT_FALSE(word.IsSet());
    // An unset word matches no text, and further down masking with one answers 0.
    EXPECT_EQ(word.Match("anything"), 1);
    EXPECT_EQ(word.SetWord(""), -2);
    EXPECT_FALSE(word.IsSet());
    EXPECT_EQ(word.SetWord(nullptr), -2);
    EXPECT_EQ(word.SetWord("Spam"), 0);
    EXPECT_EQ(word.Match("some SPAM"), 0);
    EXPECT_EQ(word.SetWord(""), -2);  // replacing with an empty word unsets it
    EXPECT_EQ(word.Match("some SPAM"), 1);
    word.SetWord("x");
    word.Clear();
    EXPECT_EQ(word.Match("x"), 1);
    char text[] = "x";
    EXPECT_EQ(word.Mask(text), 0);
}

TEST(IllegalWord, SearchEdgeCases) {
    // In GB18030 a second byte can look like an ASCII letter. 81 61 61 62 is one two-byte
    // character followed by "ab", so the word starts at byte 2, and the 'a' inside the character
    // is neither a start nor open to case folding. C4 D6 D0 C4 holds the bytes of 中 (D6 D0) at
    // byte 1, but there they straddle two characters and do not count. The restart cases need
    // partial matches kept: "abac" in "ababac" begins at byte 2, inside the failed attempt.
    const struct {
        const char* name;
        std::string word;
        std::string text;
        WordEncoding encoding;
        bool found;
    } cases[] = {
        {"empty text", "ab", "", kUtf8, false},
        {"only other-case first letter", "ab", "xAbz", kUtf8, true},
        {"both letters in other case", "ab", "AB", kUtf8, true},
        {"capital word, small text", "AB", "xabz", kUtf8, true},
        {"restart after a failed attempt", "abac", "ababac", kUtf8, true},
        {"overlapping prefix", "aab", "aaab", kUtf8, true},
        {"longer overlap", "abcabd", "abcabcabd", kUtf8, true},
        {"word at the very end", "end", "the end", kUtf8, true},
        {"text ends inside a partial match", "ending", "the endin", kUtf8, false},
        {"whole text", "word", "word", kUtf8, true},
        {"gb: first byte as trail of a leading character, word later", "ab", "\x81\x61" "ab", kGb, true},
        {"gb: the misaligned bytes alone are no word", "ab", "\x81\x61" "b", kGb, false},
        {"gb: Chinese word behind a look-alike trail", Gb("中"), "\xC4\xD6\xD6\xD0", kGb, true},
        {"gb: only across two characters", Gb("中"), "\xC4\xD6\xD0\xC4", kGb, false},
        {"gb: trail byte 'a' is not folded to match 'A'", "\x81\x61", "\x81\x41", kGb, false},
        {"gb: trail byte 'A' is not folded to match 'a'", "\x81\x41", "x\x81\x61", kGb, false},
        {"gb: same trail byte matches", "\x81\x41", "x\x81\x41", kGb, true},
        {"gb: single-byte capital after a character folds", "ab", "\x81\x41" "AB", kGb, true},
        {"gb: digit inside a four-byte character", "1", "\x81\x31\x81\x32", kGb, false},
        {"gb: digit after a four-byte character", "1", "\x81\x31\x81\x32" "1", kGb, true},
        {"gb: word ends inside a character", "a\x81", "a\x81\x40", kGb, false},
        {"utf-8: Chinese after one 3-byte character", "测试", "好测试", kUtf8, true},
        {"utf-8: continuation bytes are no start", "\xB8\xAD", "\xE4\xB8\xAD", kUtf8, false},
        {"utf-8: non-ASCII bytes compare exactly", "é", "É", kUtf8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Found(c.word, c.text, c.encoding), c.found);
        // The reference is held to the same table, so a wrong expectation shows up apart from a
        // fault in the filter.
        EXPECT_EQ(wordfilter_test::ReferenceContains({c.word}, c.text, c.encoding == kGb), c.found);
    }
}

TEST(IllegalWord, WordsBehindOneToThreeMultibyteCharactersInBothEncodings) {
    const std::vector<std::string> prefixes = {"中", "好人", "臺灣省", "😀", "é€😀", "ｆ"};
    const struct {
        std::string word;  // UTF-8
        std::string inText;
    } words[] = {
        {"badword", "BadWord"}, {"badword", "BADWORD"}, {"测试禁词", "测试禁词"}, {"刷Spam", "刷sPAM"}, {"aab", "AaB"},
    };
    for (const std::string& prefix : prefixes) {
        for (const auto& w : words) {
            // The word is followed by the end of the text, by a one-byte character and by a
            // multibyte one.
            for (const std::string& suffix : {std::string(), std::string("!"), std::string("尾")}) {
                const std::string text = prefix + w.inText + suffix;
                SCOPED_TRACE(text);
                EXPECT_TRUE(Found(w.word, text, kUtf8));
                EXPECT_TRUE(Found(Gb(w.word), Gb(text), kGb));
                std::string cut = prefix + w.inText;
                unsigned char dropped;
                // Removes bytes until one that is not a UTF-8 continuation byte (10xxxxxx) has
                // gone: three for 词, one for 'd'. Since a whole character is removed, the rest
                // still converts to GB18030.
                do {  // the last character, whole
                    dropped = static_cast<unsigned char>(cut.back());
                    cut.pop_back();
                } while ((dropped & 0xC0) == 0x80);
                EXPECT_FALSE(Found(w.word, cut, kUtf8));
                EXPECT_FALSE(Found(Gb(w.word), Gb(cut), kGb));
            }
        }
    }
}

TEST(IllegalWord, MaskingIsCaseSensitiveAndKeepsCharactersWhole) {
    // After a hit the search goes on behind it: bytes 0 and 1 are masked, and the single 'a' left
    // is no match.
    EXPECT_EQ(Masked("aa", "aaa"), "**a");
    EXPECT_EQ(Masked("aa", "aaaa"), "****");
    EXPECT_EQ(Masked("ab", "Ab ab"), "Ab **");
    // Each byte becomes one asterisk, so the two three-byte characters give six and the text keeps
    // its length, as masking in the caller's buffer requires.
    EXPECT_EQ(Masked("测试", "好测试好测试"), "好******好******");
    EXPECT_EQ(Masked("**", "a**b****"), "a**b****");  // asterisk words end
    // 81 61 is one character, so the first 'b' stands alone and just the later "ab" is masked. In
    // the next check D6 D6 is a character and the D0 after it is left over, so D6 D0 is no match.
    EXPECT_EQ(Masked("ab", "\x81" "ab" "ab", kGb), "\x81" "ab" "**");
    EXPECT_EQ(Masked(Gb("中"), "\xD6\xD6\xD0", kGb), "\xD6\xD6\xD0");
    EXPECT_EQ(Masked(Gb("中"), "a\xD6\xD0", kGb), "a**");

    std::string clean = "nothing here";
    EXPECT_EQ(MakeWord("xyz", kUtf8)->Mask(clean.data()), 0);
    EXPECT_EQ(MakeWord("here", kUtf8)->Mask(clean.data()), 1);
    EXPECT_EQ(clean, "nothing ****");
    EXPECT_EQ(MakeWord("x", kUtf8)->Mask(nullptr), 0);
}

// Both indexes of a list answer as the reference search does.
void ExpectBothIndexesAgree(WordEncoding encoding, const std::vector<std::string>& texts, const std::string& text,
                            const std::string& label) {
    std::vector<illegal::WordList::Word> words;
    for (const std::string& w : texts)
        words.push_back(MakeWord(w, encoding));
    const bool expected = wordfilter_test::ReferenceContains(texts, text, encoding == kGb);
    // The first list chooses its index itself; the second is made to use bytes.
    const illegal::WordList characters(encoding, words), bytes(encoding, words, illegal::WordList::Index::Bytes);
    // Without these two checks a list that fell back to bytes would go unnoticed, and one index
    // would be tested twice.
    ASSERT_EQ(characters.IndexInUse(), illegal::WordList::Index::Characters);
    ASSERT_EQ(bytes.IndexInUse(), illegal::WordList::Index::Bytes);
    EXPECT_EQ(characters.Contains(text), expected) << label << ": character index";
    EXPECT_EQ(bytes.Contains(text), expected) << label << ": byte index";
}

TEST(WordList, FindsEveryWordOfOverlappingSetsAsTheReferenceDoes) {
    // These sets fail if a search drops a partial match too early. In "abcd" the word "abcx"
    // breaks off after "abc", and the search must carry on with "bc" to complete "bcd". In "abce"
    // the short word "bc" ends in the middle of the path for "abcd" and still has to be reported.
    const struct {
        std::vector<std::string> words;
        std::string text;
        bool found;
    } cases[] = {
        {{"abcx", "bcd"}, "abcd", true},
        {{"abcd", "bc"}, "abce", true},
        {{"she", "he", "hers"}, "ushers", true},
        {{"aaaab", "aaac"}, "aaaaac", true},
        {{"aaaab", "aaac"}, "aaaaa", false},
        {{"测测试", "试一"}, "测测测试", true},
        {{"测试"}, "测\xE8", false},  // the text ends inside the word's last character
    };
    for (const auto& c : cases) {
        ExpectBothIndexesAgree(kUtf8, c.words, c.text, c.text);
        std::vector<illegal::WordList::Word> words;
        for (const std::string& w : c.words)
            words.push_back(MakeWord(w, kUtf8));
        // Checked against the table as well, since the helper above compares with the reference
        // search alone.
        EXPECT_EQ(illegal::WordList(kUtf8, words).Contains(c.text), c.found) << c.text;
    }

    // Random words and texts over a small alphabet that makes overlaps, look-alike trail
    // bytes and case differences common.
    std::mt19937 random(101);
    // Some pieces are unfinished and join with what follows: D6 before "a" makes one GB18030
    // character, so borders shift with the order drawn. No piece contains a NUL, which would cut a
    // word short in MakeWord.
    const std::vector<std::string> pieces = {"a", "A", "b", "\x81\x61", "\x81\x41", "\xD6\xD0", "\xD6", "1",
                                             "\x81\x31\x81\x32", "\xE4\xB8\xAD", "\xB8", "c", "\x81\x31", "\xFF"};
    auto piecesOf = [&](size_t count) {
        std::string s;
        for (size_t i = 0; i < count; ++i)
            s += pieces[random() % pieces.size()];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        const WordEncoding encoding = round % 2 ? kGb : kUtf8;
        std::vector<std::string> texts;
        // Gives one to four words of one to three pieces; the texts have 0 to 11 pieces, so an
        // empty text can occur too.
        for (size_t i = 1 + random() % 4; i > 0; --i)
            texts.push_back(piecesOf(1 + random() % 3));
        ExpectBothIndexesAgree(encoding, texts, piecesOf(random() % 12), "round " + std::to_string(round));
    }
}

TEST(WordList, StatesWithManyEdgesAndLongTextsAgreeWithTheReference) {
    // A few hundred words behind each of a few first characters make states whose edges
    // fill several buckets; the texts walk through them for thousands of characters.
    std::mt19937 random(7);
    auto han = [&](unsigned limit) {
        // Splits the code into a lead and a trail byte, 94 trails to each lead: 100 gives 1 and 6,
        // so B1 A7. The trail runs from A1 to FE, so the result is a two-byte GB18030 character.
        const unsigned code = random() % limit;
        return std::string{char(0xB0 + code / 94), char(0xA1 + code % 94)};
    };
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> texts;
        for (int i = 0; i < 600; ++i) {
            std::string word = han(4);  // four first characters
            for (int k = 1 + int(random() % 3); k > 0; --k)
                word += random() % 10 ? han(3000) : std::string(1, char('a' + random() % 3));
            texts.push_back(word);
        }
        std::string text;
        // Even rounds draw Chinese characters from 40, four of which begin words, so partial
        // matches are frequent; odd rounds draw from 3000 and mostly miss. The text's letters are
        // capitals and the words' are small, which brings in case folding.
        while (text.size() < 4000)
            text += random() % 8 ? han(round % 2 ? 3000 : 40) : std::string(1, char('A' + random() % 3));
        ExpectBothIndexesAgree(kGb, texts, text, "round " + std::to_string(round));
    }
}

TEST(WordList, AnAlphabetBeyondSixteenBitSymbolsFallsBackToTheByteIndex) {
    // 70,000 different four-byte characters, one word each.
    std::vector<illegal::WordList::Word> words;
    for (unsigned i = 0; i < 70000; ++i) {
        // Counts through the four bytes like digits, with 10, 126 and 10 values for the last
        // three, so one lead byte covers 12,600 characters. The last, i = 69,999, has the parts 5,
        // 5, 69 and 9 and gives 86 35 C6 39. 70,000 distinct characters exceed the 65,536 values
        // of a 16-bit symbol.
        const unsigned b1 = i / 12600, b2 = i / 1260 % 10, b3 = i / 10 % 126, b4 = i % 10;
        const std::string word{char(0x81 + b1), char(0x30 + b2), char(0x81 + b3), char(0x30 + b4)};
        words.push_back(MakeWord(word, kGb));
    }
    const std::string last = words.back()->Word();
    const illegal::WordList list(kGb, words);
    EXPECT_EQ(list.IndexInUse(), illegal::WordList::Index::Bytes);
    // The last word is the one to look for, as its character lies beyond the 16-bit limit; the
    // fallback must still find it between other characters.
    EXPECT_TRUE(list.Contains("x" + last + "y"));
    EXPECT_FALSE(list.Contains("no such word"));
}

}  // namespace
