// The word-list reader on arbitrary bytes: no read past the data, and whatever it accepts
// writes back to a list that reads the same.
#include "LumoraModel/model/illegal/IllegalData.h"
#include "tests/wordfilter/KqwWriter.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Loads the same bytes twice, once leniently and once with the exact flag, then rebuilds an
// accepted list with KqwBuilder and loads the result again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CIllegalDataList list;
    const kwc::WordListLoad load = kwc::LoadFromBytes(list, bytes);
    CIllegalDataList exact;
    const kwc::WordListLoad exactLoad = kwc::LoadFromBytes(exact, bytes, true);
    // The lenient load may succeed with bytes left over, so exact success must equal lenient
    // success with trailingBytes at 0.
    if (exactLoad.ok != (load.ok && list.trailingBytes == 0))
        std::abort();
    if (!load.ok) {
        // A refusal must give its reason and leave the list empty, not half filled.
        if (load.reason.empty() || !list.records.empty())
            std::abort();
        return 0;
    }
    wordfilter_test::KqwBuilder builder(list.header);
    for (const CIllegalData& record : list.records)
        builder.Word(record.text, record.type);
    CIllegalDataList again;
    // The exact flag here also catches a rebuilt list with surplus bytes.
    if (!kwc::LoadFromBytes(again, builder.Bytes(), true).ok || again.header != list.header ||
        again.records.size() != list.records.size())
        std::abort();
    for (size_t i = 0; i < list.records.size(); ++i) {
        if (again.records[i].type != list.records[i].type || again.records[i].text != list.records[i].text)
            std::abort();
    }
    return 0;
}
