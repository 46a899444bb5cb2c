/*
 * Decodes a picture string by position into a PICTURE, starting from one that accepts everything
 * and changing only what the characters call for.
 */
#include "form/picture.h"

PICTURE readpic(const char* pic)
{
    if (pic == nullptr)
        pic = "";
    PICTURE p{.accepts = ACCEPTS::ANY, .upper = false, .mark = 0, .sep = 0, .grouped = false, .point = 0};
    switch (pic[0]) {
    case 'A':
        p.upper = true;
        break;
    case 'L':
        p.accepts = ACCEPTS::LETTERS;
        p.upper = true;
        break;
    case 'l':
        p.accepts = ACCEPTS::LETTERS;
        break;
    case 'N':
        p.accepts = ACCEPTS::NUMERIC;
        break;
    default:
        break;
    }
    // Returning here keeps pic[2] from being read past the terminator of a one-character picture.
    if (p.accepts != ACCEPTS::NUMERIC || pic[1] == '\0')
        return p;
    if (pic[1] == '.' || pic[1] == ',')
        p.mark = pic[1];
    p.sep = pic[2];
    p.grouped = p.sep == ',' || p.sep == '.';
    if (p.grouped)
        p.point = p.sep == ',' ? '.' : ',';
    return p;
}
