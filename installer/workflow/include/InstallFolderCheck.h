#pragma once

#include <string>

// The check an install folder passes before anything is created or
// downloaded, the same in the window and in silent mode. It only looks: no
// folder is made (a probe file in the deepest existing folder, deleted as it
// closes, tells whether that folder can be written).
class InstallFolderCheck {
public:
    enum class Problem {
        None,
        Empty,
        Relative,
        InvalidCharacters,
        ReservedName,
        TooLong,
        NoDrive,
        FileInTheWay,
        NotWritable,
        // The check did not finish in time (a network folder that does not
        // answer); never Check's own result.
        NoAnswer,
    };

    // A typed or pasted folder: surrounding blanks and quotes gone, slashes
    // turned into backslashes, doubled backslashes after the start made one.
    static std::wstring Clean(const std::wstring& typed);
    // Whether folder starts at a drive's root ("X:\") or a network share.
    static bool IsAbsolute(const std::wstring& folder);
    // folder: the product folder the package would install into.
    static Problem Check(const std::wstring& folder);
    // What the user is told; "" for None.
    static std::wstring Message(Problem problem);
};
