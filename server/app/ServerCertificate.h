#pragma once
// The listener's certificate: a self-signed pair made on the first start.
#include <string>

enum class CertificateOutcome { kPresent, kCreated, kFailed };

// The folder of the listener's certificate (and the server's other data):
// the first of Data, data, DATA beside the program that exists, as the
// listener looks for it, else a new "Data" there.
std::string ServerDataFolder();

// dataDir: the folder of server.crt and server.key (created, owner-only, when
// missing). Both files present: kPresent. Neither: a fresh EC P-256 key and
// a self-signed certificate for commonName, valid 10 years, both written
// owner-only. Only one of the two: kFailed (an existing file is never
// overwritten). error receives the reason of a failure.
CertificateOutcome EnsureServerCertificate(const std::string& dataDir, const std::string& commonName,
                                           std::string* error);

// What a server's start does with its listener's certificate: ensures it in
// dataDir for the common name "KDXServer" and answers the log line of a
// certificate made or one the listener cannot use (empty when it was there).
std::string EnsureListenerCertificate(const std::string& dataDir);
