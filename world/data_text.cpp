/*
 * Fills a text's printf-style format by scanning it once and copying the value in as ready text,
 * so no printf call ever interprets the format.
 */
#include "world/data_text.h"

std::string FillFormat(const std::string& format, const std::string& value) {
    std::string out;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        // Skip flags, width and length up to the conversion letter.
        size_t end = i + 1;
        while (end < format.size() &&
               std::string("-+ #0123456789.lhz").find(format[end]) != std::string::npos)
            ++end;
        // A conversion without its letter, such as "%5", ends the text and is dropped.
        if (end >= format.size())
            break;
        if (format[end] == '%') {
            out += '%';
        } else if (!used) {
            out += value;
            used = true;
        }
        i = end;
    }
    return out;
}
