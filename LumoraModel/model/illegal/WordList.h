// An immutable list of forbidden words of one encoding and its search index.
//
// The character index (CharacterIndex.h) serves every list whose words use fewer than
// 65,536 different characters, which is every real list; the general byte index
// (ByteIndex.h) serves the rest, and either can be asked for by name so that tests can
// hold one against the other.
#pragma once

#include "LumoraModel/model/illegal/ByteIndex.h"
#include "LumoraModel/model/illegal/CharacterIndex.h"
#include "LumoraModel/model/illegal/IllegalWord.h"

#include <memory>
#include <string_view>
#include <vector>

namespace illegal {

class WordList {
public:
    using Word = std::shared_ptr<const CIllegalWord>;
    enum class Index {
        Characters,  // the character index when the alphabet fits it, else the byte index
        Bytes,       // the byte index
    };

    // Unset words stay in the list but never match. Throws std::bad_alloc without memory.
    WordList(WordEncoding encoding, std::vector<Word> words, Index index = Index::Characters);
    WordList(const WordList&) = delete;
    WordList& operator=(const WordList&) = delete;

    WordEncoding Encoding() const { return m_encoding; }
    const std::vector<Word>& Words() const { return m_words; }
    Index IndexInUse() const { return m_characters ? Index::Characters : Index::Bytes; }

    // True when a word of the list occurs in the text.
    bool Contains(std::string_view text) const;
    // Masks every word in list order (CIllegalWord::Mask).
    void Mask(char* text) const;

private:
    WordEncoding m_encoding;
    std::vector<Word> m_words;
    std::unique_ptr<CharacterIndex> m_characters;
    std::unique_ptr<ByteIndex> m_bytes;  // refers to m_words
};

}  // namespace illegal
