#include "shell/globals.h"

namespace g {

std::string SingleMulti_ = "S";
uint8_t DateSwitch = 0;
uint8_t TimeSwitch = 0;
int16_t ActionCode = action::None;
rt::String<30> FormMessage = {{' '}};
rt::String<6> SelectedProject = {{' '}};
rt::String<6> ArchiveClient = {{' '}};
rt::String<6> SavedClient = {{' '}};
rt::String<30> ReportDestination = {{' '}};

}  // namespace g
