#pragma once
// Puts the process-wide values back when a test ends, whatever it set:
// the directory table, the main configuration and the version text
// (shared/Globals.h). Tests of the server also reset its own values with
// ServerGlobalsGuard.
#include "shared/Globals.h"

class GlobalsGuard {
public:
    GlobalsGuard() : paths_(SysPaths), main_(MainConfig), version_(ProgramVersion) {}
    ~GlobalsGuard() {
        SysPaths = paths_;
        MainConfig = main_;
        ProgramVersion = version_;
    }
    GlobalsGuard(const GlobalsGuard&) = delete;
    GlobalsGuard& operator=(const GlobalsGuard&) = delete;

private:
    SysPathsCfg paths_;
    MainCfg main_;
    QString version_;
};
