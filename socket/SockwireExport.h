#pragma once
// Marks the classes and functions that libSockwire exports.
#define SOCKWIRE_API __attribute__((visibility("default")))
