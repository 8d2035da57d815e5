# Placeholder until the font pipeline lands: an empty font.
set(POTORAN_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/font_data.cpp)
file(WRITE ${POTORAN_FONT_SOURCE} "#include \"platform/font.h\"\nconst uint8_t* halfWidthGlyph(uint8_t) { return nullptr; }\nconst uint8_t* fullWidthGlyph(uint16_t) { return nullptr; }\n")
