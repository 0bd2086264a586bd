// kqw_writer <words.txt> <out.kqw>: writes a word-list file from a UTF-8 word list (one
// word per line), storing each word in GB18030.
#include "platform/foundation/Encoding.h"
#include "tests/wordfilter/KqwWriter.h"

#include <cstdio>
#include <exception>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <words.txt> <out.kqw>\n", argv[0]);
        return 2;
    }
    try {
        std::vector<std::string> words;
        // All words are converted before the output file is opened, so a word that GB18030 cannot
        // hold ends the run with an existing output file still intact.
        for (const std::string& word : wordfilter_test::ReadWordLines(argv[1])) {
            const foundation::ConversionResult gb = foundation::encodeText(word, foundation::TextEncoding::Gb18030);
            if (!gb.ok()) {
                std::fprintf(stderr, "%s: cannot store \"%s\" in GB18030: %s\n", argv[0], word.c_str(), gb.message().c_str());
                return 1;
            }
            words.push_back(gb.text);
        }
        const std::string bytes = wordfilter_test::WriteKqw(words);
        // The trunc mode empties an existing file, and binary keeps the enciphered bytes from any
        // newline translation.
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing before the test matters, as a full disk may show only when buffered bytes are
        // written out. A failed open or write has already set the stream's error state, so this
        // one test covers those too.
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
            return 1;
        }
        std::printf("%zu words, %zu bytes\n", words.size(), bytes.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
