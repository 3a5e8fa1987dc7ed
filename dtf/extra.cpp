#include "dtf/file.h"
#include "dtf/io.h"
#include "dtf/utils.h"

#include <cstdio>
#include <cstring>
#include <ctime>

void dtf_parse_version(const char* text, int parts[3])
{
    parts[0] = parts[1] = parts[2] = -1;
    std::sscanf(text, "%d.%d.%d", &parts[0], &parts[1], &parts[2]);
}

int dtf_compare_versions(const char* a, const char* b)
{
    int x[3];
    int y[3];
    dtf_parse_version(a, x);
    dtf_parse_version(b, y);
    for (int i = 0; i < 3; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

int dtf_version_at_least(int fh, const char* version)
{
    return dtf_compare_versions(dtf_file_slot(fh).header->strings[DTF_HEADER_DTF_VERSION], version) >= 0;
}

int dtf_open_version_at_least(int fh, const char* version)
{
    return dtf_compare_versions(dtf_file_slot(fh).open_version.c_str(), version) >= 0;
}

int dtf_version_too_new(int fh, const char* version)
{
    int file[3];
    int given[3];
    dtf_parse_version(dtf_file_slot(fh).header->strings[DTF_HEADER_DTF_VERSION], file);
    dtf_parse_version(version, given);
    return file[0] > given[0];
}

namespace
{
// The runtime's 24-character ctime form, with its fixed English names, in local time.
void formatTime(int32_t seconds, char text[25])
{
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = seconds;
    std::tm local;
    if (!localtime_r(&t, &local) || local.tm_year + 1900 > 9999 || local.tm_year + 1900 < 0)
    {
        std::snprintf(text, 25, "%-24s", "Unknown time");
        return;
    }
    std::snprintf(text, 25, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", days[local.tm_wday],
                  months[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_year + 1900);
}

void fillLine(char* line, const char* visible)
{
    std::memcpy(line, visible, 75);
    line[75] = '\n';
}

void framedLine(char* line, const char* text)
{
    char visible[76];
    std::memset(visible, ' ', 75);
    visible[0] = '*';
    visible[74] = '*';
    std::memcpy(visible, text, std::strlen(text));
    fillLine(line, visible);
}
}

void dtf_write_text_header(int fh)
{
    const dtf_header& header = *dtf_file_slot(fh).header;
    char banner[1120] = {};
    std::memcpy(banner, "CFD\n", 4);
    char stars[76];
    std::memset(stars, '*', 75);
    fillLine(banner + 80, stars);
    fillLine(banner + 13 * 80, stars);
    framedLine(banner + 2 * 80, "*");
    framedLine(banner + 3 * 80, "*      VAD Aveveviv Corporation");
    framedLine(banner + 4 * 80, "*");
    framedLine(banner + 12 * 80, "*");
    static const char* labels[] = {"DTF version:", "Created by:", "Version:", "Title:",
                                   "Origin:", "Created on:", "Modified on:"};
    for (int i = 0; i < 7; ++i)
    {
        char text[20];
        std::snprintf(text, sizeof text, "*      %s", labels[i]);
        framedLine(banner + (5 + i) * 80, text);
    }
    // Values are put in at column 24 unclipped: a long one runs into the next line.
    char created[25];
    char modified[25];
    formatTime(header.created, created);
    formatTime(header.modified, modified);
    const char* values[] = {header.strings[0], header.strings[1], header.strings[2],
                            header.strings[3], header.strings[4], created, modified};
    for (int i = 0; i < 7; ++i)
        std::memcpy(banner + (5 + i) * 80 + 24, values[i], strnlen(values[i], 80));
    dtf_write_elements(fh, 0, banner, sizeof banner, DTF_ELEM_BYTE);
}
