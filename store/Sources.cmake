# The store's sources, the one list of them: zvelta_store (store/) and its instrumented copy
# for the fuzzing targets (fuzz/) are both built from it.
set(ZVELTA_STORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Cp1251.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HexText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyDerivation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyListStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Moment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SecretText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListSeal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StoreFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValueCipher.cpp)
