#pragma once

// Text sizes of the editor: each a base size plus the user's offset (+2, 0 or -2).
class VNFonts {
public:
    static double fontOffset;

    static double size10;
    static double size12;
    static double size13;
    static double size14;
    static double size15;
    static double size16;
    static double size18;
    static double size20;
    static double size22;
    static double size25;
    static double size26;
    static double size28;
    static double size30;
    static double size30Alt;
    static double size25Alt;

    static void setAllFont();

    // The stored "font_size" choice: 0 large (+2), 1 normal (0), 2 small (-2);
    // any other value leaves the offset as it is. Recomputes the sizes.
    static void applyFontSizeChoice(int fontSize);

    // The font family of the whole application.
    static const char* family() { return "Source"; }
};
