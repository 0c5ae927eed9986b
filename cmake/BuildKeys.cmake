# Key material compiled into the helper. The values are build settings, never literals in the
# sources: a release build passes its own with -D. Each is hex text (64 digits for a key, 32 for
# an IV). The storage pair opens the certificate entries of deployer.xml; the log pair encrypts
# server URLs and bodies before they are logged.
set(QN_STORAGE_KEY_HEX "6b1f0e3a9c44d2587e21b3a6f09c5d47a83e12c6b57f0d2941ac38e65b7d90f2"
    CACHE STRING "AES-256 key of the certificate storage (64 hex digits)")
set(QN_STORAGE_IV_HEX "3c9a51e7b2084f6d1a5ec3074b9f28d6"
    CACHE STRING "AES-256 IV of the certificate storage (32 hex digits)")
set(QN_LOG_KEY_HEX "d4027be9513ac68f20e9b74c1d5a3f8e67b2c0d94a1e58f3b6079dc2e4a1583b"
    CACHE STRING "AES-256 key used to encrypt URLs and bodies in the log (64 hex digits)")
set(QN_LOG_IV_HEX "81e4c02d6fa9375b0c1d84e6a2f59b13"
    CACHE STRING "AES-256 IV used to encrypt URLs and bodies in the log (32 hex digits)")

function(qn_check_hex var digits)
    string(LENGTH "${${var}}" length)
    if(NOT "${${var}}" MATCHES "^[0-9a-fA-F]+$" OR NOT length EQUAL ${digits})
        message(FATAL_ERROR "${var} must be ${digits} hex digits")
    endif()
endfunction()
qn_check_hex(QN_STORAGE_KEY_HEX 64)
qn_check_hex(QN_LOG_KEY_HEX 64)
qn_check_hex(QN_STORAGE_IV_HEX 32)
qn_check_hex(QN_LOG_IV_HEX 32)

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_keys.h.in ${PROJECT_BINARY_DIR}/generated/build_keys.h @ONLY)
