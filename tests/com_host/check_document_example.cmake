# Checks that a document shows a source file verbatim:
#   cmake -DDOCUMENT=doc.md -DSOURCE=example.cpp -P check_document_example.cmake
file(READ ${DOCUMENT} document)
file(READ ${SOURCE} source)
string(FIND "${document}" "${source}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${DOCUMENT} does not show ${SOURCE} as it is")
endif()
