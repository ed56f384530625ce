/*
 * Decodes each byte to one QChar; a zero result means an unused code unless the byte itself was
 * zero.
 */
#include "cp1252.h"

QString fromCp1252(text::Text cp1252)
{
    QString out;
    out.reserve(static_cast<qsizetype>(cp1252.size()));
    for (const char byte : cp1252) {
        const auto code = static_cast<unsigned char>(byte);
        const char32_t c = text::decodeByte(code);
        out.append(QChar(c == 0 && code != 0 ? char32_t{0xFFFD} : c));
    }
    return out;
}
