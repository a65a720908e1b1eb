// Text replacement across a tree: the characters the text contents show, as one string per run
// of neighbouring texts with a map back to the nodes, and the tree rebuilt around edits of
// those characters. Matching itself is the caller's (a binding runs its language's regular
// expressions on the runs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "component/edit.h"

namespace vorlet::component {

// The characters one text component shows, in its run.
struct TextSegment {
    const Component* node;
    std::size_t run;
    std::size_t start;  // the first character's index in the run
    // The byte in node->content where each character starts, then the content's size.
    std::vector<std::uint32_t> offsets;

    std::size_t length() const { return offsets.size() - 1; }
};

// What the text contents of a tree show, in reading order (a node, then its children;
// arguments and hover texts are trees of their own). Texts that follow each other form one run;
// any other contents (a translation, a keybind, a score ...) end it, so that no match spans
// what they show. A "§" code shows no character; a "§" before a character beyond the Basic
// Multilingual Plane shows U+FFFD, as the game's renderer reads it.
struct DisplayedText {
    std::vector<std::string> runs;  // UTF-8
    std::vector<TextSegment> segments;
};

DisplayedText displayed_text(const Ptr& root);

// Characters [start, end) of one run replaced by a component.
struct TextEdit {
    std::size_t run;
    std::size_t start;
    std::size_t end;
    Ptr replacement;
};

// The tree with `edits` (in order, none overlapping, each inside its run) made to the text that
// `text` (displayed_text(root)) describes. A replacement goes where its match starts, as a child
// of the text component there, so it takes that component's look and events; every character
// left keeps its look, its "§" codes and its events: a piece cut from the middle of a text
// becomes a child of that text, led by the codes in force where it starts. A text whose
// characters all went, and that holds nothing else, goes too.
Built replace_text(const Ptr& root, const DisplayedText& text, std::span<const TextEdit> edits);

}  // namespace vorlet::component
