/*
 * Builds one search index over the words and sends each text search to it; masking bypasses the
 * index and runs word by word.
 */
#include "LumoraModel/model/illegal/WordList.h"

#include <utility>

namespace illegal {

WordList::WordList(WordEncoding encoding, std::vector<Word> words, Index index)
    : m_encoding(encoding), m_words(std::move(words)) {
    if (index == Index::Characters)
        m_characters = CharacterIndex::Build(encoding, m_words);
    // Also reached when CharacterIndex::Build gave null, so one index exists after construction.
    if (!m_characters)
        m_bytes = std::make_unique<ByteIndex>(encoding, m_words);
}

bool WordList::Contains(std::string_view text) const {
    return m_characters ? m_characters->Contains(text) : m_bytes->Contains(text);
}

void WordList::Mask(char* text) const {
    if (!text)
        return;
    for (const Word& word : m_words)
        if (word)
            word->Mask(text);
}

}  // namespace illegal
