#pragma once

// Raw rows of the two text tables; VNLocalizations turns them into maps.
namespace vnText {

struct TextRow {
    const char16_t* key;
    const char16_t* value;
};

extern const TextRow kZhCN[];
extern const int kZhCNCount;
extern const TextRow kEnUS[];
extern const int kEnUSCount;

}  // namespace vnText
