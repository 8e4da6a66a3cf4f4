#pragma once

// The operating systems whose outside programs differ: the lookup program, the
// console-window flag, the terminal launch. Code that branches on it takes the kind
// as a value, so every branch runs on whatever machine the tests run on.
enum class OsKind { Windows, MacOS, Other };

// The system this program was built for.
OsKind current_os_kind();
