/*
 * Keeps, for each target block's code address, the jump fields linked to it, so that they can be
 * reset per target or all at once.
 */
#include "recompiler/rec_links.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "recompiler/rec_driver.h"

namespace {

// The link fields by the code they jump to.
std::unordered_map<uint32_t, std::vector<uint8_t*>> links;

void pointAt(uint8_t* field, uintptr_t target)
{
    // The displacement counts from the field's end, so a target of field + 4 gives 0 and the jump
    // falls through.
    const uint32_t rel = uint32_t(target - uintptr_t(field + 4));
    uint8_t* w = recWritable(field);
    for (int i = 0; i < 4; i++) w[i] = uint8_t(rel >> (8 * i));
}

void unlink(const std::vector<uint8_t*>& fields)
{
    for (uint8_t* field : fields) pointAt(field, uintptr_t(field + 4));
}

}  // namespace

void recLink(uint8_t* field, uint32_t code)
{
    int32_t rel;
    std::memcpy(&rel, field, 4);
    // A field already pointing there is left alone, so linking it again does not file it twice.
    if (uintptr_t(field + 4) + intptr_t(rel) == code) return;
    pointAt(field, code);
    links[code].push_back(field);
}

void recUnlinkBlock(uint32_t code)
{
    const auto it = links.find(code);
    if (it == links.end()) return;
    unlink(it->second);
    links.erase(it);
}

void recUnlinkAll()
{
    for (const auto& [code, fields] : links) unlink(fields);
    links.clear();
}
