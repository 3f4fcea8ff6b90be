#pragma once
// The edits that declare a variable local to a function or take it from the
// function's locals: what the check's "undeclared" and "unused-local"
// findings offer to fix. The function is found as AutoLISP reads the text
// (source/lispreader.h), by the line and names a finding gives.
// Safe on any thread.

#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// Replaces the bytes [From, To) of a text with Text.
struct TTextEdit {
  size_t From = 0, To = 0;
  std::string Text;
  friend bool operator==(const TTextEdit&, const TTextEdit&) = default;
};

// The edits, in the order of the text and not overlapping, that add `name`
// to the locals of the outermost defun named `function` (empty: one whose
// name is no symbol) that spans line `line` (from 1) of `text`: after the
// last element of its argument list, with " / " before it when the list has
// no "/"; an argument list written `nil` becomes "( / name)". None when no
// such defun is there, its arguments are neither a list nor nil, or the
// name is among its arguments or locals already. Names compare by the
// tree's case-blind rule; `text` and the names are in the same encoding.
std::vector<TTextEdit> AddLocalEdits(std::string_view text, int line, std::string_view function,
                                     std::string_view name);

// The edits that take `name` out of the locals of the defun or lambda whose
// "(" stands on line `line` of `text` (the first there that declares it),
// with the blanks before it; the "/" goes too when no local is left, and an
// argument list left with nothing but blanks becomes "()". None when no
// such form declares the name local.
std::vector<TTextEdit> RemoveLocalEdits(std::string_view text, int line, std::string_view name);

// `text` with the edits made.
std::string ApplyEdits(std::string_view text, const std::vector<TTextEdit>& edits);

}  // namespace kelmora
