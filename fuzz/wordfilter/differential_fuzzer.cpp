// The filter against a brute-force search on character boundaries, and its character index
// against the general byte index.
//
// Input: one flag byte (bit 0: GB18030 file list, else UTF-8 memory list), then NUL-separated
// pieces: up to eight words, the last piece is the text. "Found" must hold exactly when a
// word occurs, for the filter, for the list on its byte index and for each word on its own.
#include "LumoraModel/model/illegal/CheckIllegalWord.h"
#include "tests/wordfilter/BruteForceSearch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool gb18030 = data[0] & 1;
    std::vector<std::string> pieces(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back().push_back(static_cast<char>(data[i]));
    }
    const std::string text = pieces.back();
    pieces.pop_back();
    if (pieces.size() > 8)
        pieces.resize(8);

    CCheckIllegalWord filter;
    bool found;
    if (gb18030) {
        CIllegalDataList list;
        for (const std::string& word : pieces)
            list.records.push_back({CIllegalData::kForbiddenWord, word});
        if (filter.ReplaceFileList(list) != 0)
            std::abort();
        found = !filter.CheckFileList(text);
    } else {
        std::vector<const char*> words;
        for (const std::string& word : pieces)
            words.push_back(word.c_str());
        if (filter.LoadMemoryList(words.data(), static_cast<int>(words.size())) != 0)
            std::abort();
        found = !filter.CheckMemoryList(text);
    }
    if (found != wordfilter_test::ReferenceContains(pieces, text, gb18030))
        std::abort();

    const illegal::WordEncoding encoding = gb18030 ? illegal::WordEncoding::Gb18030 : illegal::WordEncoding::Utf8;
    std::vector<illegal::WordList::Word> listed;
    for (const std::string& word : pieces) {
        auto single = std::make_shared<CIllegalWord>(encoding);
        single->SetWord(word.c_str());
        listed.push_back(std::move(single));
    }
    if (illegal::WordList(encoding, listed, illegal::WordList::Index::Bytes).Contains(text) != found)
        std::abort();
    for (const std::string& word : pieces) {
        CIllegalWord single(encoding);
        single.SetWord(word.c_str());
        if ((single.Match(text) == 0) != wordfilter_test::ReferenceContains({word}, text, gb18030))
            std::abort();
        std::string masked = text;
        single.Mask(masked.data());
        if (masked.size() != text.size())
            std::abort();
    }
    return 0;
}
