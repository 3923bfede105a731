#pragma once
// The CAD interface over the CAD program's automation (IDispatch) objects,
// late-bound: every member is found by name (GetIDsOfNames) and called with
// Invoke. Identifiers are remembered for one connection per type of object
// (the GUID of the object's own type description), or per object when it
// describes no type: two kinds of object may number one member otherwise. No
// type library and no generated header, so one build serves every release
// whose members keep these names (2017 to 2023).
//
// A busy CAD program (starting, or working on a long command) rejects calls:
// they are tried again for a bounded time, the window kept alive meanwhile,
// and only then reported (Patience).
//
// Every object the CAD program hands back is wrapped in one object that
// offers every interface of cad/interfaces.h: a cast to an interface always
// succeeds, and a member the CAD object does not have raises ErreurInterface
// on its first call, naming the interface.
//
// Values pass through unchanged: the CAD program speaks metres and radians,
// the tool's logic has no unit of its own. Windows only.

#include "cad/interfaces.h"

#include <chrono>
#include <functional>
#include <string>

#include <windows.h>

#include <oaidl.h>

namespace kestrel::cad::automation {

// The CAD application behind `application` (one reference is added), with a
// fresh table of member identifiers.
Ref<ISldWorks> LierApplication(IDispatch* application);

// The automation object behind an object of this binding; null for an empty
// reference. An object from another engine raises ErreurInterface.
IDispatch* DispatchDe(const Objet& objet);

// Initialises COM for the calling thread (single-threaded apartment) and
// registers the tool's message filter for it (calls rejected by a busy
// server are retried by COM within the bound of Patience) on its first
// call; later calls do nothing. The user-interface thread calls it.
void InitialiserCom();

// How long a call rejected by a busy server is tried again. The same bound
// serves the message filter (COM retries out-of-process calls) and the
// binding's own loop (a rejection that reaches Invoke's result): both count
// from the call's first try, so it is never waited for twice.
struct Patience {
    std::chrono::milliseconds limite{30000};
    std::chrono::milliseconds pas{250};
    // Monotonic time, and a wait that keeps the window alive (window
    // messages processed). Empty: the system's clock, and a wait that
    // dispatches the thread's messages.
    std::function<std::chrono::milliseconds()> horloge;
    std::function<void(std::chrono::milliseconds)> attendre;
};
// For the calling thread; returns the one it replaces.
Patience DefinirPatience(Patience patience);

// Waits `duree` without blocking the thread's window: `traiter` (which
// dispatches the thread's messages) runs at once, then whenever input
// arrives, until the time is up.
void AttendreEnTraitant(std::chrono::milliseconds duree, const std::function<void()>& traiter);

// The message filter's answer to a rejected call after `ecouleMs`
// milliseconds (IMessageFilter::RetryRejectedCall): the delay before COM
// tries again, or 0xFFFFFFFF to give up. `genreRefus` is SERVERCALL_*.
DWORD DelaiNouvelEssai(DWORD ecouleMs, DWORD genreRefus);

// The application object registered under `progId`: CLSIDFromProgID, then
// CoCreateInstance for IDispatch as a local server or in-process. Failures
// raise ErreurCom with the tool's own French text naming `progId`.
Objet CreerApplication(const std::string& progId);

// Corner treatment codes: the tool's (1 trim, 2 miter, 3 butt) and the CAD
// program's end conditions (0 none, 1 miter, 2 butt, 3 second butt, 4 trim,
// 5 the program's default). Unknown codes raise ErreurCom.
std::int32_t CodeCoinCao(std::int32_t type);

} // namespace kestrel::cad::automation
