#pragma once
// The JSON coding's and the hasher's types, only named: the records' own values
// (fields, keys, equality) need no platform, and their coding lives in the platform's.
namespace platform {
template <class T, class E> class Result;
template <class E> class Status;
struct DecodingError;
struct EncodingError;
class JsonDecoder;
class JsonEncoder;
class Hasher;
} // namespace platform
