// A hexadecimal digit's value, for the %-escapes of a query and the groups
// of an IPv6 address.
#pragma once

// 0 to 15, or -1 for a character that is no hexadecimal digit.
inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
