// Exit codes, the same in both programs. An interactive run ends with 0 after
// every normal end, whatever failed on the way: the person watching saw every
// message. A silent run has nobody watching, so its exit code tells the
// outcome, and a run that did nothing never ends with 0.
#pragma once

enum ExitCode : unsigned {
    ExitSuccess = 0,
    // Nothing was installed or removed: a damaged or missing Install.log, an
    // empty destination, an install that failed and was rolled back; also a
    // fatal error (registry, COM), which stops the run where it happens.
    ExitNothingDone = 1,
    // The run went to its end, but a file could not be copied or deleted, or
    // the installed product could not be registered for removal.
    ExitDoneWithFailures = 2,
    // Nothing was installed: a file the install would replace is in use by
    // a running program.
    ExitFileInUse = 3,
    // Nothing was installed: the destination's drive has no room for the
    // product, or a disk filled up while the install wrote (the product
    // folder's, or the journal's), and everything was put back.
    ExitDiskFull = 4,
    // Nothing was installed: the product's entry in the list of installed
    // programs, or its uninstaller's file in the Windows folder, belongs to
    // another program, which the install would overwrite.
    ExitOtherProduct = 5,
    // Nothing was installed or removed: the journal of an earlier run that
    // was killed in this folder was refused (it names what this product may
    // not touch, or is no journal). It is left where it is for an
    // administrator to look at; the transcript names it and says why.
    ExitJournalRefused = 6,
    // The run did all it had to, but something waits for the next restart:
    // a file a running program keeps, which the system deletes when it
    // starts again (the transcript names each). Windows' own code for a
    // success that needs a restart, which deployment tools know.
    ExitRestartNeeded = 3010,
};
