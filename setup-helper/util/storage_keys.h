// Key material built into the program (build settings, see cmake/BuildKeys.cmake).
#pragma once

namespace qnsdk::installer {

// The pair that opens the certificate entries of deployer.xml: 32-byte key, 16-byte IV.
const unsigned char* GetStorageKey();
const unsigned char* GetStorageIv();

// The pair that encrypts server URLs and bodies before they are logged: 32-byte key, 16-byte IV.
const unsigned char* GetLogKey();
const unsigned char* GetLogIv();

}  // namespace qnsdk::installer
