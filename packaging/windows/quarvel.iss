; SPDX-License-Identifier: GPL-3.0-or-later
; Inno Setup script of the Windows installer. Not built or tested here (see the README's
; "Building on Windows"): it packs a staged installation, made by "cmake --install" and
; windeployqt, into quarvel-<version>-setup.exe.
;
;   iscc /DAppVersion=1.4.3.60 /DStageDir=C:\src\quarvel\stage packaging\windows\quarvel.iss
;
; The installation mirrors the Linux one: the programs and Qt's files in {app}\bin, the shipped
; files (language file, sample layouts, default config.ini) in {app}\share\quarvel. No config.ini
; goes beside the programs, so the installed program keeps its settings per user (roaming
; AppData\Quarvel, the database in local AppData\Quarvel, created on the first start) and reads
; a laboratory's shared settings from %ProgramData%\Quarvel\config.ini first.

#ifndef AppVersion
  #error Pass the version: /DAppVersion=a.b.c.d
#endif
#ifndef StageDir
  #define StageDir "..\..\stage"
#endif

[Setup]
AppId={{6D1E4B0A-5C2F-4E8B-9A71-3F0C2D9B7E54}
AppName=Quarvel
AppVersion={#AppVersion}
AppVerName=Quarvel {#AppVersion}
AppPublisher=volbrin
VersionInfoVersion={#AppVersion}
DefaultDirName={autopf}\Quarvel
DefaultGroupName=Quarvel
DisableProgramGroupPage=yes
LicenseFile=..\..\LICENSE
OutputDir=..\..\build-installer
OutputBaseFilename=quarvel-{#AppVersion}-setup
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
PrivilegesRequired=admin
PrivilegesRequiredOverridesAllowed=dialog
UninstallDisplayIcon={app}\bin\quarvel.exe
Compression=lzma2
SolidCompression=yes
WizardStyle=modern

[Languages]
Name: "de"; MessagesFile: "compiler:Languages\German.isl"
Name: "en"; MessagesFile: "compiler:Default.isl"
Name: "it"; MessagesFile: "compiler:Languages\Italian.isl"

[Tasks]
Name: "desktopicon"; Description: "{cm:CreateDesktopIcon}"; GroupDescription: "{cm:AdditionalIcons}"; Flags: unchecked

[Files]
Source: "{#StageDir}\bin\*"; DestDir: "{app}\bin"; Flags: ignoreversion recursesubdirs createallsubdirs
Source: "{#StageDir}\share\quarvel\*"; DestDir: "{app}\share\quarvel"; Flags: ignoreversion recursesubdirs createallsubdirs
Source: "..\..\LICENSE"; DestDir: "{app}"; DestName: "LICENSE.txt"; Flags: ignoreversion

[Icons]
Name: "{group}\Quarvel"; Filename: "{app}\bin\quarvel.exe"; WorkingDir: "{userdocs}"
Name: "{autodesktop}\Quarvel"; Filename: "{app}\bin\quarvel.exe"; WorkingDir: "{userdocs}"; Tasks: desktopicon

[Run]
Filename: "{app}\bin\quarvel.exe"; Description: "{cm:LaunchProgram,Quarvel}"; Flags: nowait postinstall skipifsilent
