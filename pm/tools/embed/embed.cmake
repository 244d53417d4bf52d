# cmake -DIN=file -DOUT=file.cpp -DNAME=ns::name -P embed.cmake: a C++ file
# that defines the std::string_view NAME holding the bytes of IN.
file(READ ${IN} content)
string(FIND "${content}" ")embedded\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the text that ends the embedding")
endif()
string(REGEX REPLACE "::[^:]*$" "" ns "${NAME}")
string(REGEX REPLACE "^.*::" "" name "${NAME}")
file(WRITE ${OUT} "// Made from ${IN}: do not edit.\n#include <string_view>\nnamespace ${ns} {\nextern const std::string_view ${name};\nconst std::string_view ${name} = R\"embedded(${content})embedded\";\n}\n")
