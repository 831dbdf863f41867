/*
 * Keeps the text sizes as shared statics: a font choice sets the offset, then setAllFont rebuilds
 * the sizes from it.
 */
#include "res/VNFonts.h"

double VNFonts::fontOffset = 0.0;
double VNFonts::size10 = 10;
double VNFonts::size12 = 12;
double VNFonts::size13 = 13;
double VNFonts::size14 = 14;
double VNFonts::size15 = 15;
double VNFonts::size16 = 16;
double VNFonts::size18 = 18;
double VNFonts::size20 = 20;
double VNFonts::size22 = 22;
double VNFonts::size25 = 25;
double VNFonts::size26 = 26;
double VNFonts::size28 = 28;
double VNFonts::size30 = 30;
double VNFonts::size30Alt = 30;
double VNFonts::size25Alt = 25;

void VNFonts::setAllFont()
{
    const double o = fontOffset;
    // Sizes start from literal bases, not their old values, so repeated calls do not add up: with
    // offset 2, size10 stays 12.
    size10 = 10 + o;
    size12 = 12 + o;
    size13 = 13 + o;
    size14 = 14 + o;
    size15 = 15 + o;
    size16 = 16 + o;
    size18 = 18 + o;
    size20 = 20 + o;
    size22 = 22 + o;
    size25 = 25 + o;
    size26 = 26 + o;
    size28 = 28 + o;
    size30 = 30 + o;
    // Copied last, once size30 and size25 hold their new values.
    size30Alt = size30;
    size25Alt = size25;
}

void VNFonts::applyFontSizeChoice(int fontSize)
{
    switch (fontSize) {
    case 0: fontOffset = 2.0; break;
    case 1: fontOffset = 0.0; break;
    case 2: fontOffset = -2.0; break;
    default: break;
    }
    setAllFont();
}
