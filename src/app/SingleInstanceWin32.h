#pragma once

#include <windows.h>

#include <string>

// One window program per user and desktop session, in the Windows edition. The first start
// creates a named mutex in the session's own namespace, named after the user; a later start
// finds it there, sends the first's main window a message that shows it, and ends. Windows
// closes the mutex with the process that held it, however that ended.
class SingleInstanceWin32 {
  public:
    enum Outcome {
        First,      // this is the one program: run
        HandedOver, // the one that runs has shown its window: end
        NoAnswer,   // one runs but its window did not answer: end, telling the user
        Unguarded,  // the mutex could not be made: run, as before
    };

    // `name` tells programs apart; the user's identity is added to it.
    explicit SingleInstanceWin32(const std::wstring& name);
    ~SingleInstanceWin32();
    SingleInstanceWin32(const SingleInstanceWin32&) = delete;
    SingleInstanceWin32& operator=(const SingleInstanceWin32&) = delete;

    // Waits at most `patience` milliseconds for a starting first program's window, and
    // `busyPatience` more for a window that is there to answer.
    Outcome Claim(const wchar_t* windowClass, UINT showMessage, LRESULT answer,
                  DWORD patience = 10000, DWORD busyPatience = 60000);

    // The mutex's full name.
    const std::wstring& MutexName() const { return mutexName_; }

  private:
    std::wstring mutexName_;
    HANDLE mutex_ = nullptr;
};
