# The built-in forbidden words, compiled in from resources/ as one raw string literal.
set(_lumora_builtin_words ${CMAKE_SOURCE_DIR}/resources/illegal-words-builtin.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_lumora_builtin_words})
file(READ ${_lumora_builtin_words} LUMORA_BUILTIN_WORDS)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/lumora_generated/builtin_illegal_words.inc
  CONTENT "R\"lumora_words(@LUMORA_BUILTIN_WORDS@)lumora_words\"\n" @ONLY)
target_include_directories(LumoraModel PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
