#pragma once

#include "platform/report/displaylist.h"

#include <QByteArray>

// The stored form of a page: a compact byte encoding (variable-length integers, UTF-8 texts),
// compressed. Both the page store's scratch file and the saved report file hold pages in it.
namespace pagecodec {

// Upper bounds that a stored page never exceeds; a page claiming more is damaged.
constexpr int kMaxEncodedBytes = 16 * 1024 * 1024;
constexpr int kMaxPlainBytes = 64 * 1024 * 1024;

QByteArray encode(const page::Page &page);

// Decodes a stored page. `fontCount` is the size of the font table the page refers to.
// Throws an Error saying what is wrong when the bytes are not a page: wrong sizes, an
// unknown item kind, a font beyond the table, bytes left over or missing, or a failed check
// of the compressed data. Never reads outside `bytes` and never allocates more than the
// bounds above.
page::Page decode(const QByteArray &bytes, int fontCount);

} // namespace pagecodec
