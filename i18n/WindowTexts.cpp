// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/WindowTexts.h"

#include "i18n/LinkedTextContainer.h"

using namespace Qt::StringLiterals;

namespace {

// The built-in German texts of every translated window, as the windows show them.
QList<WindowTexts> buildCatalogue() {
    // Each entry holds a section name followed by three further texts, then a string table of key,
    // built-in German text and StringKind, then a property table of component path and built-in
    // text. Keys repeat across entries with different text: strPARSE_ERROR is "Falsche Eingabe"
    // under WetWeight but "Falsche Eingabe." under DryWeight. Every lookup below therefore picks
    // the section first and then searches only that entry. Entries written with {} as their
    // property table have no component paths, so builtInText finds nothing there and
    // registrationDifferences reports every path such a container registers. The order of the
    // entries here is the order languageFileSections reports.
    return {
        {
            u"Form1"_s,
            u"MainWindow"_s,
            u"siLangLinked_Form1"_s,
            u"as the first step of the window's creation; on languageChanged"_s,
            {
                {u"strCONFIG_FILENAME"_s, u"config.ini"_s, StringKind::FileName},
                {u"strBARCODE_ALLREADY_EXISTS"_s, u"Barcode existiert bereits."_s, StringKind::Text},
                {u"strMSG_EMPTY_WEIGHT_IS_NOT_SET"_s, u"Leergewicht ist nicht gesetzt."_s, StringKind::Text},
                {u"strCOM_FILE_NAME"_s, u"comport.ini"_s, StringKind::FileName},
                {u"strDRY_PARSE_ERROR"_s, u"Falsche Eingabe"_s, StringKind::Text},
                {u"strWET_PARSE_ERROR"_s, u"Falsche Eingabe"_s, StringKind::Text},
                {u"strMSG_DATE_IS_EMPTY"_s, u"Bitte geben Sie in \"Von\" und \"Bis\" ein Datum ein."_s,
                 StringKind::Text},
                {u"strMSG_DELETE_RECORD"_s,
                 u"Die abgeschlossene Messung Nr. %1 (Schale „%2“, Probe „%3“) löschen?"_s, StringKind::Text},
                {u"strMSG_CHANGE_RECORD"_s,
                 u"Die abgeschlossene Messung Nr. %1 (Schale „%2“, Probe „%3“) ändern?"_s, StringKind::Text},
                {u"strASK_REASON"_s, u"Grund (wird im Prüfpfad festgehalten):"_s, StringKind::Text},
                {u"strREASON_CHOICES"_s,
                 u"Tippfehler|Falsche Schale zugeordnet|Doppelt erfasst|Messung ungültig"_s,
                 StringKind::Text},
                {u"strMSG_REASON_REQUIRED"_s, u"Ohne Grund wird im Archiv nichts geändert oder gelöscht."_s,
                 StringKind::Text},
                {u"strMSG_NO_MEASUREMENT_MATCHES"_s, u"Keine Messung entspricht dem Filter."_s,
                 StringKind::Text},
                {u"strMSG_CONFIG_MISSING"_s,
                 u"Die Konfigurationsdatei %1 fehlt. Bitte legen Sie config.ini in den Programmordner und starten Sie Quarvel neu."_s,
                 StringKind::Text},
                {u"strMSG_CONFIG_VALUE"_s,
                 u"In %3 ist %2 = '%1' keine Zahl. Bitte tragen Sie eine Zahl mit Punkt ein, z. B. 0.0625."_s,
                 StringKind::Text},
                {u"strMSG_LANGUAGE_FILE_MISSING"_s,
                 u"Die Sprachdatei %1 kann nicht gelesen werden. Quarvel zeigt seine deutschen Texte."_s,
                 StringKind::Text},
                {u"strMSG_UNKNOWN_LANGUAGE"_s,
                 u"Die gespeicherte Sprache Nr. %1 ist unbekannt; Quarvel zeigt Deutsch. Wählen Sie die Sprache unter „Sprache“ auf der Registerkarte „Archiv“."_s,
                 StringKind::Text},
                {u"strMSG_LANGUAGE_NEXT_START"_s,
                 u"Die gewählte Sprache gilt ab dem nächsten Start von Quarvel."_s, StringKind::Text},
                {u"strMSG_SELECT_MEASUREMENT"_s, u"Bitte selektieren Sie eine Messung."_s, StringKind::Text},
                {u"strXLSX_FILTER"_s, u"Microsoft Excel 2007-365|*.xlsx"_s, StringKind::Text},
                {u"strMSG_XLS_TOO_MANY_ROWS"_s,
                 u"Die Archivansicht hat %1 Zeilen, eine .xls-Datei fasst höchstens %2. Es wurde nichts "
                 u"geschrieben.\n\nStattdessen als .xlsx-Datei speichern?"_s,
                 StringKind::Text},
                {u"strMSG_XLSX_TOO_MANY_ROWS"_s,
                 u"Die Archivansicht hat %1 Zeilen, eine .xlsx-Datei fasst höchstens %2. Es wurde nichts "
                 u"geschrieben; bitte den Filter enger fassen."_s,
                 StringKind::Text},
                {u"strMSG_EXPORT_WRITE_ERROR"_s, u"Die Datei \"%1\" kann nicht geschrieben werden: %2"_s,
                 StringKind::Text},
                {u"strMSG_EXPORT_READING"_s, u"Messungen werden gelesen: %1"_s, StringKind::Text},
                {u"strBTN_CANCEL"_s, u"Abbrechen"_s, StringKind::Text},
                {u"strEXPORT_SHEET_NAME"_s, u"Archiv"_s, StringKind::Text},
                {u"strMSG_INI_UNREADABLE"_s,
                 u"Die Datei %1 kann nicht gelesen werden. Bitte prüfen Sie ihre Zugriffsrechte."_s,
                 StringKind::Text},
                {u"strMSG_INI_UNWRITABLE"_s,
                 u"In die Datei %1 kann nicht geschrieben werden: %2. Die Einstellung wurde nicht gespeichert; die Datei ist unverändert."_s,
                 StringKind::Text},
                {u"strMSG_INI_LINE_BREAK"_s,
                 u"Der Wert für %2 enthält einen Zeilenumbruch und wurde nicht in %1 gespeichert. Bitte geben Sie ihn ohne Zeilenumbruch ein."_s,
                 StringKind::Text},
                {u"strMSG_NOTE_TOO_LONG"_s,
                 u"Eine Notiz fasst höchstens %1 Zeichen; mehr wird nicht angenommen."_s, StringKind::Text},
                {u"strMSG_LIST_NOT_CURRENT"_s,
                 u"Liste nicht aktuell: keine Verbindung zum Datenbankserver. Stand: %1"_s, StringKind::Text},
                {u"strMSG_FIRST_START"_s,
                 u"Quarvel ist eingerichtet. Die Einstellungen stehen in %1, die Messungen in der neuen Datenbank %2."_s,
                 StringKind::Text},
                {u"strMSG_FIRST_START_KEPT"_s,
                 u"Quarvel ist eingerichtet. Die Einstellungen stehen in %1; die Messungen bleiben in der vorhandenen Datenbank %2."_s,
                 StringKind::Text},
                {u"strMSG_FIRST_START_NO_DEFAULT"_s,
                 u"Die mitgelieferte Konfiguration %1 fehlt; Quarvel ist unvollständig installiert. Bitte installieren Sie Quarvel neu."_s,
                 StringKind::Text},
                {u"strMSG_FIRST_START_UNWRITABLE"_s,
                 u"Quarvel kann %1 nicht anlegen. Bitte prüfen Sie die Schreibrechte und den freien Platz."_s,
                 StringKind::Text},
                {u"strMSG_PORT_PERMISSION"_s,
                 u"Quarvel darf den Anschluss %1 der Waage nicht öffnen: Der Benutzer %2 muss Mitglied der Gruppe „%3“ sein. Ein Administrator fügt ihn mit „sudo adduser %2 %3“ hinzu; danach bitte ab- und wieder anmelden."_s,
                 StringKind::Text},
                {u"strSETUP_PROTOCOL"_s, u"Protokoll"_s, StringKind::Text},
                {u"strSETUP_REQUEST"_s, u"Abfragebefehl"_s, StringKind::Text},
                {u"strSETUP_INTERVAL"_s, u"Abfrageintervall (ms)"_s, StringKind::Text},
                {u"strSETUP_TEST_GROUP"_s, u" Test "_s, StringKind::Text},
                {u"strSETUP_TEST_START"_s, u"Test &starten"_s, StringKind::Text},
                {u"strSETUP_TEST_STOP"_s, u"Test &beenden"_s, StringKind::Text},
                {u"strSETUP_RECEIVED"_s, u"Empfangen"_s, StringKind::Text},
                {u"strSETUP_READ_AS"_s, u"Gelesen als"_s, StringKind::Text},
                {u"strSETUP_PORT_ERROR"_s, u"Der Anschluss %1 kann nicht geöffnet werden: %2"_s,
                 StringKind::Text},
                {u"strPROTOCOL_STANDARD"_s, u"alle üblichen Zeilenformate, sicher gelesen"_s,
                 StringKind::Text},
                {u"strPROTOCOL_SICS"_s, u"„S S“ stabil, „S D“ in Bewegung"_s, StringKind::Text},
                {u"strPROTOCOL_UNIT_OMITTED"_s, u"16/22 Zeichen, ohne Einheit in Bewegung"_s,
                 StringKind::Text},
                {u"strPROTOCOL_QUESTION_MARK"_s, u"„?“ in Bewegung"_s, StringKind::Text},
                {u"strPROTOCOL_ST_US"_s, u"ST, US, OL, QT"_s, StringKind::Text},
                {u"strPROTOCOL_ANSWER_FRAME"_s, u"Antworten „S“/„SI“, „?“ in Bewegung"_s, StringKind::Text},
                {u"strPROTOCOL_PATTERN"_s, u"eigenes Muster (regulärer Ausdruck)"_s, StringKind::Text},
                {u"strSETUP_PATTERN"_s, u"Muster"_s, StringKind::Text},
                {u"strSETUP_PATTERN_EMPTY"_s, u"Bitte ein Muster mit dem Teil (?<value>…) eingeben."_s,
                 StringKind::Text},
                {u"strSETUP_PATTERN_SYNTAX"_s, u"Das Muster ist ungültig (Zeichen %1): %2"_s,
                 StringKind::Text},
                {u"strSETUP_PATTERN_NO_VALUE"_s, u"Dem Muster fehlt der Teil (?<value>…) für die Zahl."_s,
                 StringKind::Text},
                {u"strSETUP_DETECT"_s, u"&Erkennen"_s, StringKind::Text},
                {u"strSETUP_DETECTING"_s, u"Die Waage wird erkannt …"_s, StringKind::Text},
                {u"strSETUP_DETECT_FOUND"_s,
                 u"Die Zeilen der Waage lesen sich als Gewichte mit Stabilität unter „%1“ (%2).\n\nDieses Protokoll übernehmen?"_s,
                 StringKind::Text},
                {u"strSETUP_DETECT_STREAM"_s, u"die Waage sendet von selbst"_s, StringKind::Text},
                {u"strSETUP_DETECT_REQUEST"_s, u"Abfrage mit „%1“"_s, StringKind::Text},
                {u"strSETUP_DETECT_NONE"_s,
                 u"Keine Zeile der Waage liest sich als Gewicht mit Stabilität. Bitte Anschluss, Baudrate und die Datenausgabe der Waage prüfen."_s,
                 StringKind::Text},
                {u"strREAD_STABLE"_s, u"stabil"_s, StringKind::Text},
                {u"strREAD_UNSTABLE"_s, u"in Bewegung"_s, StringKind::Text},
                {u"strREAD_OVERLOAD"_s, u"Überlast"_s, StringKind::Text},
                {u"strREAD_UNDERLOAD"_s, u"Unterlast"_s, StringKind::Text},
                {u"strREAD_ERROR"_s, u"Fehler der Waage"_s, StringKind::Text},
                {u"strREAD_UNIT_REFUSED"_s, u"Einheit nicht umrechenbar"_s, StringKind::Text},
                {u"strREAD_UNREADABLE"_s, u"nicht lesbar"_s, StringKind::Text},
                {u"strREAD_NO_ANSWER"_s, u"keine Antwort"_s, StringKind::Text},
                {u"strREAD_OUT_OF_RANGE"_s, u"außerhalb des Wägebereichs"_s, StringKind::Text},
                {u"strREAD_NOT_WEIGHT"_s, u"kein Gewicht (Kennung, Tara, Summe, Datum)"_s, StringKind::Text},
                {u"strSETUP_CAPTION"_s, u"Setup"_s, StringKind::Text},
                {u"strSETUP_SETTINGS"_s, u" Einstellungen "_s, StringKind::Text},
                {u"strSETUP_PORT"_s, u"Anschluss"_s, StringKind::Text},
                {u"strSETUP_BAUD_RATE"_s, u"Baudrate"_s, StringKind::Text},
                {u"strSETUP_DATA_BITS"_s, u"Datenbits"_s, StringKind::Text},
                {u"strSETUP_STOP_BITS"_s, u"Stoppbits"_s, StringKind::Text},
                {u"strSETUP_PARITY"_s, u"Parität"_s, StringKind::Text},
                {u"strSETUP_FLOW_CONTROL"_s, u"Flusssteuerung"_s, StringKind::Text},
                {u"strSETUP_OK"_s, u"OK"_s, StringKind::Text},
                {u"strSETUP_CANCEL"_s, u"Abbrechen"_s, StringKind::Text},
                {u"strMSG_REDO_EMPTY"_s,
                 u"Das Leergewicht der Schale „%1“ neu wiegen? Bisher gespeichert: %2 g."_s,
                 StringKind::Text},
                {u"strMSG_REDO_WET"_s,
                 u"Das Nassgewicht der Schale „%1“ (Probe „%2“) neu wiegen? Bisher gespeichert: %3 g."_s,
                 StringKind::Text},
                {u"strMSG_REDO_NO_EMPTY"_s,
                 u"Die Schale „%1“ hat noch kein Leergewicht; es gibt nichts neu zu wiegen."_s,
                 StringKind::Text},
                {u"strMSG_REDO_NO_WET"_s,
                 u"Die Schale „%1“ hat noch kein Nassgewicht; es gibt nichts neu zu wiegen."_s,
                 StringKind::Text},
                {u"strSTATUS_FAULTS"_s, u"Zuletzt gemeldet: %1"_s, StringKind::Text},
                {u"strMSG_EXPORT_DONE"_s, u"%1 Messungen wurden in die Datei „%2“ geschrieben."_s,
                 StringKind::Text},
            },
            {
                {u"Form1.Caption"_s, u"Quarvel"_s},
                {u"General.Caption"_s, u"Aktive Messungen"_s},
                {u"grpMeasurement.Caption"_s, u"Messung"_s},
                {u"btnNew.Caption"_s, u"N&eu"_s},
                {u"btnNew.Hint"_s, u"Neue Messung"_s},
                {u"btnWet.Caption"_s, u"&Nass"_s},
                {u"btnDry.Caption"_s, u"&Trocken"_s},
                {u"grpOptions.Caption"_s, u"Optionen"_s},
                {u"btnComPort.Caption"_s, u"&Waagen Setup"_s},
                {u"grpEdit.Caption"_s, u"Bearbeiten"_s},
                {u"btnChangeAdditionalData.Caption"_s, u"&Zusatzdaten"_s},
                {u"grpApplication.Caption"_s, u"Applikation"_s},
                {u"btnExit.Caption"_s, u"E&xit"_s},
                {u"ArchiveRibon.Caption"_s, u"Archiv"_s},
                {u"grpFilter.Caption"_s, u"Filter"_s},
                {u"txtDateFrom.Caption"_s, u"Von"_s},
                {u"txtDateTo.Caption"_s, u"Bis"_s},
                {u"cxBarEditItem4.Caption"_s, u"ID von:"_s},
                {u"cxBarEditItem5.Caption"_s, u" bis:"_s},
                {u"cxBarEditItem6.Caption"_s, u"Probenname:"_s},
                {u"cxBarEditItem7.Caption"_s, u"Zusatzdaten"_s},
                {u"btnLoadData.Caption"_s, u"Start"_s},
                {u"grpExport.Caption"_s, u"Export"_s},
                {u"btnCopy.Caption"_s, u"Kopieren"_s},
                {u"btnExportGrid.Caption"_s, u"Exportiere Messung"_s},
                {u"btnPrint.Caption"_s, u"Drucke"_s},
                {u"cxBarEditItem2.Caption"_s, u"Aktueller Datensatz"_s},
                {u"cxBarEditItem3.Caption"_s, u"Alle Datensätze"_s},
                {u"dxBarButton2.Caption"_s, u"Druckayout"_s},
                {u"dxBarCombo1.Caption"_s, u"Sprache"_s},
                {u"dxBarCombo1.Items"_s, u"Deutsch\nEnglisch\nItalienisch"_s},
                {u"AC_New.Caption"_s, u"Neu"_s},
                {u"AC_New.Hint"_s, u"Strg + N"_s},
                {u"AC_Wet.Caption"_s, u"&Nass"_s},
                {u"AC_Dry.Caption"_s, u"&Trocken"_s},
                {u"AC_ComPort.Caption"_s, u"&Waagen Setup"_s},
                {u"AC_Exit.Caption"_s, u"E&xit"_s},
                {u"ac_ExportGrid.Caption"_s, u"Exportiere Messung"_s},
                {u"AC_AddLIneToClipboard.Caption"_s, u"Kopieren"_s},
                {u"AC_B_Zusatzdaten1.Caption"_s, u"&Zusatzdaten"_s},
                {u"acLoadData.Caption"_s, u"Start"_s},
                {u"acPrint.Caption"_s, u"Drucke"_s},
                {u"acLayout.Caption"_s, u"Drucklayout"_s},
                {u"cxGrid1DBTableView1Startzeit.Caption"_s, u"Start Nasszeit"_s},
                {u"cxGrid1DBTableView1Barcode_schale.Caption"_s, u"Bardcode Schale"_s},
                {u"cxGrid1DBTableView1RESTZEIT.Caption"_s, u"Restzeit"_s},
                {u"cxGrid1DBTableView1NEXTSTEP.Caption"_s, u"Nächster Schritt"_s},
                {u"cxGrid1DBTableView2ID.Caption"_s, u"Nr."_s},
                {u"cxGrid1DBTableView2Barcode_schale.Caption"_s, u"Bardcode Schale"_s},
                {u"cxGrid1DBTableView2Startzeit.Caption"_s, u"Start Nassgewicht"_s},
                {u"dxRibbonStatusBar1.Panels.0.Text"_s, u"Version: "_s},
                {u"SaveDialog1.Filter"_s, u"Microsoft Excel|*.xls"_s},
                {u"OpenDialog1.Filter"_s, u"Quarvel-Drucklayouts|*.qrl"_s},
                {u"AC_RedoEmpty.Caption"_s, u"Leergewicht neu wiegen"_s},
                {u"AC_RedoWet.Caption"_s, u"Nassgewicht neu wiegen"_s},
            },
        },
        {
            u"MeasurementDataModule"_s,
            u"MeasurementStore"_s,
            u"siLangLinked_MeasurementDataModule"_s,
            u"on languageChanged; at the start of every SelectMeasurementEntry; not at creation"_s,
            {
                {u"strMSG_OVERRIDE_EXISTING_VAL"_s, u"Wollen Sie die bestehenden Werte überschreiben?"_s,
                 StringKind::Text},
                {u"strSHOW_SECONDS"_s, u"%ds"_s, StringKind::Format},
                {u"strSHOW_MINUTES_SECONDS"_s, u"%dm, %ds"_s, StringKind::Format},
                {u"strSHOW_HOURS_MINUTES_SECONDS"_s, u"%dh, %dm, %ds"_s, StringKind::Format},
                {u"strSHOW_DAYS_HOURS_MINUTES_SECONDS"_s, u"%dd, %dh, %dm, %ds"_s, StringKind::Format},
                {u"strMSG_DRY_WEIGHT_EQUALS_EMPTY_WEIGHT"_s,
                 u"Das Trockengewicht ist gleich dem Leergewicht. Es wurde nichts gespeichert; bitte die "
                 u"Probe "
                 u"erneut wiegen."_s,
                 StringKind::Text},
                {u"strMSG_NO_RESULT_WITHOUT_SAMPLE"_s,
                 u"Das Nassgewicht dieser Messung ist nicht größer als ihr Leergewicht; daraus lässt sich "
                 u"kein Ergebnis berechnen. Es wurde nichts gespeichert; bitte das Nassgewicht neu wiegen."_s,
                 StringKind::Text},
                {u"strMSG_WET_WEIGHT_NOT_ABOVE_EMPTY_WEIGHT"_s,
                 u"Das Nassgewicht ist nicht größer als das Leergewicht: In der Schale liegt keine Probe. Es "
                 u"wurde nichts gespeichert; bitte die Probe einfüllen und erneut wiegen."_s,
                 StringKind::Text},
                {u"strMSG_DB_DISK_FULL"_s, u"Der Datenträger der Datenbank ist voll."_s, StringKind::Text},
                {u"strMSG_DB_READ_ONLY"_s, u"Die Datenbank ist schreibgeschützt."_s, StringKind::Text},
                {u"strMSG_DB_IO_ERROR"_s,
                 u"Die Datenbank kann nicht gelesen oder geschrieben werden "
                 u"(Ein-/Ausgabefehler)."_s,
                 StringKind::Text},
                {u"strMSG_DB_LOCKED"_s,
                 u"Die Datenbank ist gerade von einem anderen Arbeitsplatz gesperrt. "
                 u"Bitte "
                 u"erneut versuchen."_s,
                 StringKind::Text},
                {u"strMSG_DB_CONNECTION_LOST"_s,
                 u"Keine Verbindung zum Datenbankserver. Nichts Eingegebenes geht verloren; bitte erneut "
                 u"versuchen, sobald der Server wieder läuft."_s,
                 StringKind::Text},
                {u"strMSG_DB_LOGIN_REFUSED"_s,
                 u"Der Datenbankserver hat den Benutzer oder das Passwort abgelehnt. Bitte User und Password "
                 u"der Verbindung (config.ini oder ~/.pgpass) prüfen."_s,
                 StringKind::Text},
                {u"strMSG_BARCODE_EXISTS"_s, u"Barcode existiert bereits."_s, StringKind::Text},
                {u"strMSG_RELOAD_CHANGED_ROW"_s,
                 u"Der Datensatz wurde seit dem Laden an einem anderen Arbeitsplatz geändert; Ihre Änderung "
                 u"wurde "
                 u"nicht gespeichert. Den Datensatz neu laden und Ihre Änderung verwerfen?"_s,
                 StringKind::Text},
                {u"strMSG_CHANGE_DROPPED"_s,
                 u"Diese Änderung konnte nicht gespeichert werden und wurde verworfen:"_s, StringKind::Text},
                {u"strNEXT_STEP_TOTAL"_s, u"Gesamt"_s, StringKind::Text},
                {u"strNEXT_STEP_EMPTY_WEIGHT"_s, u"Leergewicht"_s, StringKind::Text},
                {u"strNEXT_STEP_WET_WEIGHT"_s, u"Nassgewicht"_s, StringKind::Text},
                {u"strNEXT_STEP_DRY_WEIGHT"_s, u"Trockengewicht"_s, StringKind::Text},
                {u"strNEXT_STEP_DONE"_s, u"Fertig"_s, StringKind::Text},
                {u"strPLAUSIBILITY_HEAD"_s, u"Fehler:"_s, StringKind::Text},
                {u"strPLAUSIBILITY_WATER_NEGATIVE"_s, u"- Wassergehalt ist negativ"_s, StringKind::Text},
                {u"strPLAUSIBILITY_WATER_OVER_100"_s, u"- Wassergehalt ist über 100%"_s, StringKind::Text},
                {u"strPLAUSIBILITY_DAMPNESS_NEGATIVE"_s, u"- Feuchte ist negativ"_s, StringKind::Text},
                {u"strPLAUSIBILITY_DRY_MATTER_NEGATIVE"_s, u"- Trockensubstanz ist negativ"_s,
                 StringKind::Text},
                {u"strPLAUSIBILITY_FOOT"_s,
                 u"Die Bearbeitung kann nicht abgeschlossen werden. Bitte korrigieren sie die aufgelisteten Fehler."_s,
                 StringKind::Text},
                {u"strMSG_SAVE_FAILED"_s, u"Speichern nicht möglich"_s, StringKind::Text},
                {u"strMSG_DB_DRIVER_MISSING"_s, u"Der Datenbanktreiber %1 ist nicht installiert."_s,
                 StringKind::Text},
                {u"strMSG_DB_NO_CONNECTION"_s, u"Keine Verbindung zur Datenbank (%1)"_s, StringKind::Text},
                {u"strMSG_DB_FILE_MISSING"_s,
                 u"Die Datenbankdatei \"%1\" gibt es nicht. Eine neue Datenbank legt \"quarvel-admin init\" an."_s,
                 StringKind::Text},
                {u"strMSG_DB_FILE_UNREADABLE"_s, u"Die Datenbankdatei \"%1\" ist nicht lesbar."_s,
                 StringKind::Text},
                {u"strMSG_DB_FILE_REPLACED"_s,
                 u"Die Datenbankdatei \"%1\" ist nicht mehr vorhanden oder wurde ersetzt; es wurde nichts gespeichert. Bitte das Programm neu starten."_s,
                 StringKind::Text},
                {u"strMSG_DB_NOT_OPEN"_s, u"Die Datenbankverbindung ist nicht geöffnet."_s, StringKind::Text},
                {u"strMSG_DB_SCHEMA_MISSING"_s,
                 u"Die Datenbank \"%1\" enthält keine Tabellen von Quarvel. Eine neue Datenbank legt \"quarvel-admin init\" an."_s,
                 StringKind::Text},
                {u"strMSG_DB_SCHEMA_TOO_OLD"_s,
                 u"Die Datenbank \"%1\" stammt von einer früheren Quarvel-Version (Schemastand %2, dieses Programm braucht Stand %3) und wurde noch nicht umgestellt. Bitte die Datenbank sichern und \"quarvel-admin upgrade\" aufrufen; bis dahin bleibt sie unverändert."_s,
                 StringKind::Text},
                {u"strMSG_DB_SCHEMA_TOO_NEW"_s,
                 u"Die Datenbank \"%1\" wurde von einer neueren Quarvel-Version umgestellt (Schemastand %2, dieses Programm kennt höchstens Stand %3). Bitte die neuere Quarvel-Version installieren; die Datenbank bleibt unverändert."_s,
                 StringKind::Text},
            },
            {
                {u"ADOMeasurementDataSetID.DisplayLabel"_s, u"ID"_s},
                {u"ADOMeasurementDataSetBarcode_schale.DisplayLabel"_s, u"Barcode_schale"_s},
                {u"ADOMeasurementDataSetStartzeit.DisplayLabel"_s, u"Startzeit"_s},
                {u"ADOMeasurementDataSetLeergewicht.DisplayLabel"_s, u"Leergewicht"_s},
                {u"ADOMeasurementDataSetWiegezeit.DisplayLabel"_s, u"Wiegezeit"_s},
                {u"ADOMeasurementDataSetProbename.DisplayLabel"_s, u"Probename"_s},
                {u"ADOMeasurementDataSetNassgewicht.DisplayLabel"_s, u"Nassgewicht"_s},
                {u"ADOMeasurementDataSetNasszeit.DisplayLabel"_s, u"Nasszeit"_s},
                {u"ADOMeasurementDataSetTrockengewicht.DisplayLabel"_s, u"Trockengewicht"_s},
                {u"ADOMeasurementDataSetTrockenzeit.DisplayLabel"_s, u"Trockenzeit"_s},
                {u"ADOMeasurementDataSetWassergehalt.DisplayLabel"_s, u"Wassergehalt"_s},
                {u"ADOMeasurementDataSetFeuchte.DisplayLabel"_s, u"Feuchte"_s},
                {u"ADOMeasurementDataSetZusatzdaten1.DisplayLabel"_s, u"Zusatzdaten1"_s},
                {u"ADOMeasurementDataSetZusatzdaten2.DisplayLabel"_s, u"Zusatzdaten2"_s},
                {u"ADOMeasurementDataSetStatus.DisplayLabel"_s, u"Status"_s},
                {u"ADOMeasurementDataSetTrockensubstanz.DisplayLabel"_s, u"Trockensubstanz"_s},
                {u"ADOMeasurementDataSetRESTZEIT.DisplayLabel"_s, u"RESTZEIT"_s},
                {u"ADOMeasurementDataSetNEXTSTEP.DisplayLabel"_s, u"NEXTSTEP"_s},
                {u"ADOArchiveMeasurementsID.DisplayLabel"_s, u"ID"_s},
                {u"ADOArchiveMeasurementsBarcode_schale.DisplayLabel"_s, u"Barcode_schale"_s},
                {u"ADOArchiveMeasurementsStartzeit.DisplayLabel"_s, u"Startzeit"_s},
                {u"ADOArchiveMeasurementsLeergewicht.DisplayLabel"_s, u"Leergewicht"_s},
                {u"ADOArchiveMeasurementsWiegezeit.DisplayLabel"_s, u"Wiegezeit"_s},
                {u"ADOArchiveMeasurementsProbename.DisplayLabel"_s, u"Probename"_s},
                {u"ADOArchiveMeasurementsNassgewicht.DisplayLabel"_s, u"Nassgewicht"_s},
                {u"ADOArchiveMeasurementsNasszeit.DisplayLabel"_s, u"Nasszeit"_s},
                {u"ADOArchiveMeasurementsTrockengewicht.DisplayLabel"_s, u"Trockengewicht"_s},
                {u"ADOArchiveMeasurementsTrockensubstanz.DisplayLabel"_s, u"Trockensubstanz"_s},
                {u"ADOArchiveMeasurementsTrockenzeit.DisplayLabel"_s, u"Trockenzeit"_s},
                {u"ADOArchiveMeasurementsWassergehalt.DisplayLabel"_s, u"Wassergehalt"_s},
                {u"ADOArchiveMeasurementsFeuchte.DisplayLabel"_s, u"Feuchte"_s},
                {u"ADOArchiveMeasurementsZusatzdaten1.DisplayLabel"_s, u"Zusatzdaten1"_s},
                {u"ADOArchiveMeasurementsZusatzdaten2.DisplayLabel"_s, u"Zusatzdaten2"_s},
                {u"ADOArchiveMeasurementsStatus.DisplayLabel"_s, u"Status"_s},
            },
        },
        {
            u"NewEntry1"_s,
            u"NewMeasurementDialog"_s,
            u"siLanglinked1"_s,
            u"at creation; on languageChanged"_s,
            {
                {u"strLABEL_CAPTION"_s, u""_s, StringKind::Text},
                {u"strCANCEL_TITLE"_s, u""_s, StringKind::Text},
                {u"strSAVE_TITLE"_s, u""_s, StringKind::Text},
                {u"strWINDOW_TITLE"_s, u""_s, StringKind::Text},
                {u"strBARCODE_TOO_LONG"_s,
                 u"Der Barcode hat mehr als 32 Zeichen. Bitte prüfen Sie den Barcode."_s, StringKind::Text},
                {u"strBARCODE_NOT_PRINTABLE"_s,
                 u"Der Barcode enthält ein Steuerzeichen oder einen Zeilenumbruch und wird nicht angenommen. "
                 u"Bitte scannen Sie ihn erneut."_s,
                 StringKind::Text},
                {u"strBARCODE_BLANKS"_s,
                 u"Der Barcode beginnt oder endet mit einem Leerzeichen und wird nicht angenommen. Bitte "
                 u"prüfen Sie den Barcode."_s,
                 StringKind::Text},
            },
            {
                {u"NewEntry1.Caption"_s, u"Neuen Eintrag erstellen"_s},
                {u"Label1.Caption"_s, u"Barcode"_s},
                {u"btnSave.Caption"_s, u"Speichern"_s},
                {u"btnCancel.Caption"_s, u"Abbrechen"_s},
            },
        },
        {
            u"BasicWeight"_s,
            u"EmptyWeightDialog"_s,
            u"siLangLinked_BasicWeight"_s,
            u"at creation; on languageChanged"_s,
            {
                {u"strMSG_OVERRIDE_EXISTING_VAL"_s,
                 u"Wollen sie die bereits vorhandenen Daten überschreiben?"_s, StringKind::Text},
                {u"strBASIC_WEIGHT_PARSE_ERROR"_s, u"Falsche Eingabe"_s, StringKind::Text},
                {u"strBARCODE_NOT_FOUND_ERROR"_s,
                 u"Barcode konnte nicht gefunden werden. Aktion wird abgebrochen."_s, StringKind::Text},
                {u"strBARCODE_LABEL_CAPTION"_s, u"Barcode"_s, StringKind::Text},
                {u"strLABEL_CAPTION"_s, u"Leergewicht"_s, StringKind::Text},
                {u"strWINDOW_TITLE"_s, u"Leergewicht setzen"_s, StringKind::Text},
                {u"strDISH"_s, u"Schale %1"_s, StringKind::Text},
                {u"strDISH_SAMPLE"_s, u"Schale %1 · Probe %2"_s, StringKind::Text},
                {u"strSTEP"_s, u"Leergewicht wiegen"_s, StringKind::Text},
                {u"strSTEP_REDO"_s, u"Leergewicht neu wiegen"_s, StringKind::Text},
                {u"strBELOW_MINIMUM"_s, u"%1 g: Es liegt keine Schale auf der Waage (mindestens %2 g)."_s,
                 StringKind::Text},
                {u"strASK_BELOW_MINIMUM"_s,
                 u"Das Leergewicht %1 g liegt unter dem Mindestgewicht von %2 g. Trotzdem speichern?"_s,
                 StringKind::Text},
                {u"strSAMPLE_BELOW_MINIMUM"_s,
                 u"Mit diesem Leergewicht wöge die Probe nur %1 g (mindestens %2 g)."_s, StringKind::Text},
                {u"strASK_SAMPLE_BELOW_MINIMUM"_s,
                 u"Mit diesem Leergewicht wöge die Probe nur %1 g, weniger als die Mindestmasse von %2 g. Trotzdem speichern?"_s,
                 StringKind::Text},
            },
            {
                {u"BasicWeight.Caption"_s, u"Leergewicht setzen"_s},
                {u"Label1.Caption"_s, u"Leergewicht"_s},
                {u"btnSave.Caption"_s, u"Speichern"_s},
                {u"btnCancel.Caption"_s, u"Abbrechen"_s},
            },
        },
        {
            u"WetWeight"_s,
            u"WetWeightDialog"_s,
            u"siLangLinked_WetWeight"_s,
            u"at creation; on languageChanged"_s,
            {
                {u"strMSG_EMTY_PROBENAME"_s, u"Probename ist nicht gesetzt."_s, StringKind::Text},
                {u"strMSG_EMPTY_WEIGHT_IS_NOT_SET"_s, u"Leergewicht ist nicht gesetzt"_s, StringKind::Text},
                {u"strPARSE_ERROR"_s, u"Falsche Eingabe"_s, StringKind::Text},
                {u"strPROBE_CAPTION"_s, u"Probename"_s, StringKind::Text},
                {u"strBARCODE_CAPTION"_s, u"Barcode"_s, StringKind::Text},
                {u"strLABEL_CAPTION"_s, u"Nassgewicht"_s, StringKind::Text},
                {u"strWINDOW_TITLE"_s, u"Nassgewicht setzen"_s, StringKind::Text},
                {u"strPROBENAME_TOO_LONG"_s,
                 u"Der Probename hat höchstens 255 Zeichen; der Rest wurde abgeschnitten."_s,
                 StringKind::Text},
                {u"strDISH"_s, u"Schale %1"_s, StringKind::Text},
                {u"strDISH_SAMPLE"_s, u"Schale %1 · Probe %2"_s, StringKind::Text},
                {u"strSTEP"_s, u"Nassgewicht wiegen"_s, StringKind::Text},
                {u"strSTEP_REDO"_s, u"Nassgewicht neu wiegen"_s, StringKind::Text},
                {u"strSAMPLE_BELOW_MINIMUM"_s,
                 u"Die Probe wiegt %1 g (mindestens %2 g). Bitte die Probe einfüllen."_s, StringKind::Text},
                {u"strASK_SAMPLE_BELOW_MINIMUM"_s,
                 u"Die Probe wiegt nur %1 g (Nassgewicht minus Leergewicht), weniger als die Mindestmasse von %2 g. Trotzdem speichern?"_s,
                 StringKind::Text},
            },
            {
                {u"WetWeight.Caption"_s, u"Nassgewicht setzen"_s},
                {u"Label3.Caption"_s, u"Probename"_s},
                {u"Label1.Caption"_s, u"Nassgewicht"_s},
                {u"btnSave.Caption"_s, u"Speichern"_s},
                {u"btnCancel.Caption"_s, u"Abbrechen"_s},
            },
        },
        {
            u"DryWeight"_s,
            u"DryWeightDialog"_s,
            u"siLangLinked_DryWeight"_s,
            u"at creation; on languageChanged"_s,
            {
                {u"strWET_WEIGHT_NOT_SET"_s, u"Nassgewicht ist nicht gesetzt."_s, StringKind::Text},
                {u"strPARSE_ERROR"_s, u"Falsche Eingabe."_s, StringKind::Text},
                {u"strBARCODE_LABEL"_s, u"Barcode"_s, StringKind::Text},
                {u"strLABEL_CAPTION"_s, u"Trockengewicht"_s, StringKind::Text},
                {u"strWINDOW_TITLE"_s, u"Trockengewicht setzen"_s, StringKind::Text},
                {u"strDISH"_s, u"Schale %1"_s, StringKind::Text},
                {u"strDISH_SAMPLE"_s, u"Schale %1 · Probe %2"_s, StringKind::Text},
                {u"strSTEP"_s, u"Trockengewicht wiegen"_s, StringKind::Text},
                {u"strBELOW_MINIMUM"_s, u"%1 g: Es liegt keine Schale auf der Waage (mindestens %2 g)."_s,
                 StringKind::Text},
                {u"strASK_BELOW_MINIMUM"_s,
                 u"Das Trockengewicht %1 g liegt unter dem Mindestgewicht einer Schale von %2 g. Trotzdem speichern?"_s,
                 StringKind::Text},
                {u"strNOT_DRIED"_s,
                 u"%1 g: kaum leichter als das Nassgewicht %2 g (weniger als %3 g Verlust). Liegt noch die nasse Probe auf der Waage?"_s,
                 StringKind::Text},
                {u"strASK_NOT_DRIED"_s,
                 u"Das Trockengewicht %1 g liegt weniger als %3 g unter dem Nassgewicht %2 g: die Probe hätte kaum Wasser verloren. Trotzdem speichern?"_s,
                 StringKind::Text},
                {u"strRESULT_WATER"_s, u"Wassergehalt: %1 %"_s, StringKind::Text},
                {u"strRESULT_DAMPNESS"_s, u"Feuchte: %1 %"_s, StringKind::Text},
                {u"strRESULT_DRY_MATTER"_s, u"Trockensubstanz: %1 %"_s, StringKind::Text},
                {u"strRESULT_PLAUSIBLE"_s, u"Plausibel: Die Messung ist abgeschlossen."_s, StringKind::Text},
                {u"strRESULT_IMPLAUSIBLE"_s, u"Nicht plausibel: Die Messung bleibt offen."_s,
                 StringKind::Text},
            },
            {
                {u"DryWeight.Caption"_s, u"Trockengewicht setzen"_s},
                {u"Label1.Caption"_s, u"Trockengewicht"_s},
                {u"btnSave.Caption"_s, u"Speichern"_s},
                {u"btnCancel.Caption"_s, u"Abbrechen"_s},
            },
        },
        {
            kBalanceTextsSection,
            u"WeighingDialog"_s,
            u"siLangLinked_Balance"_s,
            u"read by each weighing window as it shows a reading; follows the language"_s,
            {
                {u"strWEIGHT_OUT_OF_RANGE"_s, u"Das Gewicht muss zwischen -1000000 und 1000000 g liegen."_s,
                 StringKind::Text},
                {u"strBALANCE_READ_ERROR"_s, u"Fehler: Die Waage kann nicht gelesen werden. Anschluss:"_s,
                 StringKind::Text},
                {u"strBALANCE_OUT_OF_RANGE"_s,
                 u"Die Waage sendet einen Wert außerhalb des Wägebereichs; er wird nicht übernommen."_s,
                 StringKind::Text},
                {u"strBALANCE_UNSTABLE"_s, u"Die Waage ist noch nicht stabil."_s, StringKind::Text},
                {u"strBALANCE_OVERLOAD"_s, u"Überlast: Die Last ist zu schwer für die Waage."_s,
                 StringKind::Text},
                {u"strBALANCE_UNDERLOAD"_s, u"Unterlast: Die Waage meldet zu wenig Last."_s,
                 StringKind::Text},
                {u"strBALANCE_ERROR"_s, u"Die Waage meldet einen Fehler."_s, StringKind::Text},
                {u"strBALANCE_UNIT_REFUSED"_s,
                 u"Die Waage sendet eine Einheit, die nicht in Gramm umgerechnet werden kann; der Wert wird nicht übernommen."_s,
                 StringKind::Text},
                {u"strBALANCE_UNREADABLE"_s, u"Die Waage sendet eine Zeile, die nicht gelesen werden kann."_s,
                 StringKind::Text},
                {u"strBALANCE_NO_ANSWER"_s, u"Die Waage antwortet nicht."_s, StringKind::Text},
                {u"strBALANCE_NOT_WEIGHT"_s,
                 u"Die Waage sendet eine Zeile ohne Gewicht (Kennung, Tara, Summe oder Datum)."_s,
                 StringKind::Text},
            },
            {},
        },
        {
            u"BarCode"_s,
            u"BarcodeDialog"_s,
            u"siLangLinked_BarCode"_s,
            u"at creation; on languageChanged"_s,
            {
                {u"strBARCODE_NOT_FOUND_ERROR"_s,
                 u"Barcode konnte nicht gefunden werden. Benutzeraktion wird abgebrochen."_s,
                 StringKind::Text},
                {u"strBARCODE_TOO_LONG"_s,
                 u"Der Barcode hat mehr als 32 Zeichen. Bitte prüfen Sie den Barcode."_s, StringKind::Text},
                {u"strBARCODE_NOT_PRINTABLE"_s,
                 u"Der Barcode enthält ein Steuerzeichen oder einen Zeilenumbruch und wird nicht angenommen. "
                 u"Bitte scannen Sie ihn erneut."_s,
                 StringKind::Text},
                {u"strBARCODE_BLANKS"_s,
                 u"Der Barcode beginnt oder endet mit einem Leerzeichen und wird nicht angenommen. Bitte "
                 u"prüfen Sie den Barcode."_s,
                 StringKind::Text},
            },
            {
                {u"BarCode.Caption"_s, u"Barcode eingeben"_s},
                {u"Label1.Caption"_s, u"Barcode"_s},
                {u"btnSave.Caption"_s, u"Speichern"_s},
                {u"btnCancel.Caption"_s, u"Abbrechen"_s},
            },
        },
        {
            u"AdditionalData"_s,
            u"AdditionalDataDialog"_s,
            u"siLangLinked_AdditionalData"_s,
            u"at creation; on languageChanged"_s,
            {
                {u"strNOTE_TOO_LONG"_s,
                 u"Eine Notiz fasst höchstens %1 Zeichen; mehr wird nicht angenommen."_s, StringKind::Text},
                {u"strNOTE_READ_ONLY"_s,
                 u"Eine Notiz hat mehr als %1 Zeichen: Sie wird ganz gezeigt, aber hier nicht bearbeitet und "
                 u"bleibt, wie sie ist."_s,
                 StringKind::Text},
            },
            {
                {u"AdditionalData.Caption"_s, u"Zusatzdaten"_s},
                {u"Label3.Caption"_s, u"Probename"_s},
                {u"Label1.Caption"_s, u"Zusatzdaten #1"_s},
                {u"Label2.Caption"_s, u"Zusatzdaten #2"_s},
                {u"Button1.Caption"_s, u"Schließen"_s},
            },
        },
        {
            u"Reports"_s,
            u"TReports"_s,
            u"siLangLinked_Reports"_s,
            u"when the print commands first run; on languageChanged"_s,
            {
                {u"strLAYOUT_NOT_TEXT"_s, u"Die Datei \"%1\" ist kein Drucklayout: sie enthält Binärdaten."_s,
                 StringKind::Text},
                {u"strLAYOUT_TOO_LARGE"_s, u"Das Drucklayout \"%1\" ist zu groß (mehr als %2 MB)."_s,
                 StringKind::Text},
                {u"strLAYOUT_BAD_HEADER"_s,
                 u"Das Drucklayout \"%1\" hat in Zeile %2 eine ungültige Angabe: %3"_s, StringKind::Text},
                {u"strLAYOUT_READ_ERROR"_s, u"Das Drucklayout \"%1\" kann nicht gelesen werden: %2"_s,
                 StringKind::Text},
                {u"strLAYOUT_WRITE_ERROR"_s, u"Das Drucklayout \"%1\" kann nicht geschrieben werden: %2"_s,
                 StringKind::Text},
                {u"strTEMPLATE_ERROR"_s, u"Fehler im Drucklayout in Zeile %1, Spalte %2: %3"_s,
                 StringKind::Text},
                {u"strTEMPLATE_WARNING"_s, u"Warnung im Drucklayout in Zeile %1, Spalte %2: %3"_s,
                 StringKind::Text},
                {u"strTEMPLATE_UNKNOWN_FIELD"_s, u"unbekanntes Feld \"%1\""_s, StringKind::Text},
                {u"strTEMPLATE_OUTSIDE_ROWS"_s,
                 u"das Feld \"%1\" steht außerhalb von {{#Daten}} … {{/Daten}} und druckt dort nichts"_s,
                 StringKind::Text},
                {u"strTEMPLATE_UNCLOSED_TAG"_s, u"Tag ohne schließendes \"}}\""_s, StringKind::Text},
                {u"strTEMPLATE_UNCLOSED_SECTION"_s, u"Abschnitt \"%1\" wird nicht geschlossen"_s,
                 StringKind::Text},
                {u"strTEMPLATE_UNOPENED_SECTION"_s,
                 u"Abschnitt \"%1\" wird geschlossen, aber nicht geöffnet"_s, StringKind::Text},
                {u"strTEMPLATE_BAD_TAG"_s, u"ungültiges Tag"_s, StringKind::Text},
                {u"strTEMPLATE_OK"_s, u"Keine Fehler"_s, StringKind::Text},
                {u"strTEMPLATE_NESTED_ROWS"_s,
                 u"Abschnitt \"%1\" steht in einem anderen Abschnitt \"%1\"; so würde jede Zeile einmal je "
                 u"Zeile gedruckt"_s,
                 StringKind::Text},
                {u"strTEMPLATE_TOO_DEEP"_s,
                 u"HTML-Elemente sind hier %1-fach verschachtelt; höchstens %2 sind erlaubt"_s,
                 StringKind::Text},
                {u"strREPORT_TOO_LARGE"_s,
                 u"Der Bericht würde größer als %1 MB und wird nicht gesetzt. Bitte weniger Messungen wählen "
                 u"oder das Drucklayout kürzen."_s,
                 StringKind::Text},
                {u"strREPORT_TOO_DEEP"_s,
                 u"Der Bericht verschachtelt HTML-Elemente tiefer, als ein Drucklayout darf (höchstens %1 "
                 u"Elemente und %2 Tabellen ineinander), und wird nicht gesetzt. Bitte die als HTML "
                 u"geschriebenen "
                 u"Werte ({{{…}}}) prüfen."_s,
                 StringKind::Text},
                {u"strTEMPLATE_TABLES_TOO_DEEP"_s,
                 u"Tabellen sind hier %1-fach ineinander verschachtelt; höchstens %2 sind erlaubt"_s,
                 StringKind::Text},
                {u"strREPORT_TOO_SLOW"_s,
                 u"Die Vorschau braucht zu lange und wurde abgebrochen; sie zeigt den letzten guten Stand."_s,
                 StringKind::Text},
                {u"strPDF_WRITE_ERROR"_s, u"Die PDF-Datei \"%1\" kann nicht geschrieben werden: %2"_s,
                 StringKind::Text},
                {u"strREADING_ARCHIVE"_s, u"Archiv wird gelesen …"_s, StringKind::Text},
                {u"strPREVIEW_MANY_PAGES"_s,
                 u"Der Bericht wird etwa %1 Seiten lang (%2 Messungen). Die Vorschau aufzubauen kann "
                 u"einige Minuten dauern. Trotzdem fortfahren?"_s,
                 StringKind::Text},
                {u"strCANCEL"_s, u"Abbrechen"_s, StringKind::Text},
                {u"strPREVIEW_TITLE"_s, u"Vorschau"_s, StringKind::Text},
                {u"strPRINT"_s, u"Drucken"_s, StringKind::Text},
                {u"strPAGE_SETUP"_s, u"Seite einrichten"_s, StringKind::Text},
                {u"strZOOM"_s, u"Zoom"_s, StringKind::Text},
                {u"strFIRST_PAGE"_s, u"Erste Seite"_s, StringKind::Text},
                {u"strPREVIOUS_PAGE"_s, u"Vorige Seite"_s, StringKind::Text},
                {u"strNEXT_PAGE"_s, u"Nächste Seite"_s, StringKind::Text},
                {u"strLAST_PAGE"_s, u"Letzte Seite"_s, StringKind::Text},
                {u"strPAGE_OF"_s, u"Seite %1 von %2"_s, StringKind::Text},
                {u"strFIND"_s, u"Suchen"_s, StringKind::Text},
                {u"strNOT_FOUND"_s, u"\"%1\" wurde nicht gefunden."_s, StringKind::Text},
                {u"strOPEN_LAYOUT"_s, u"Layout öffnen"_s, StringKind::Text},
                {u"strEXPORT_PDF"_s, u"PDF-Export"_s, StringKind::Text},
                {u"strPDF_FILTER"_s, u"PDF-Dateien|*.pdf"_s, StringKind::Text},
                {u"strEDIT"_s, u"Bearbeiten"_s, StringKind::Text},
                {u"strCLOSE"_s, u"Schließen"_s, StringKind::Text},
                {u"strDESIGNER_TITLE"_s, u"Drucklayout"_s, StringKind::Text},
                {u"strNEW"_s, u"Neu"_s, StringKind::Text},
                {u"strOPEN"_s, u"Öffnen"_s, StringKind::Text},
                {u"strSAVE"_s, u"Speichern"_s, StringKind::Text},
                {u"strSAVE_AS"_s, u"Speichern unter"_s, StringKind::Text},
                {u"strFIELDS"_s, u"Felder von \"Daten\""_s, StringKind::Text},
                {u"strHEADER"_s, u"Kopfzeile"_s, StringKind::Text},
                {u"strBODY"_s, u"Inhalt"_s, StringKind::Text},
                {u"strFOOTER"_s, u"Fußzeile"_s, StringKind::Text},
                {u"strSAVE_CHANGES"_s, u"Die Änderungen am Drucklayout speichern?"_s, StringKind::Text},
                {u"strSAVE_WITH_ERRORS"_s, u"Das Drucklayout enthält Fehler:\n%1\n\nTrotzdem speichern?"_s,
                 StringKind::Text},
                {u"strPAGE_WIDTH"_s, u"Breite (mm)"_s, StringKind::Text},
                {u"strPAGE_HEIGHT"_s, u"Höhe (mm)"_s, StringKind::Text},
                {u"strORIENTATION"_s, u"Ausrichtung"_s, StringKind::Text},
                {u"strPORTRAIT"_s, u"Hochformat"_s, StringKind::Text},
                {u"strLANDSCAPE"_s, u"Querformat"_s, StringKind::Text},
                {u"strMARGINS"_s, u"Ränder links, oben, rechts, unten (mm)"_s, StringKind::Text},
                {u"strFONT"_s, u"Schrift"_s, StringKind::Text},
                {u"strOK"_s, u"OK"_s, StringKind::Text},
            },
            {},
        },
        {
            u"Admin"_s,
            u"quarvel-admin"_s,
            u"languageLink"_s,
            u"at start, after the language is chosen"_s,
            {
                {u"strUSAGE"_s,
                 u"Aufruf:\n  quarvel-admin init [--connection TEXT]\n      legt die Datenbank und die Tabelle Measurement an (nie über eine vorhandene Tabelle)\n  quarvel-admin upgrade [--connection TEXT]\n      bringt eine Datenbank einer früheren Quarvel-Version in einer Transaktion auf den\n      Schemastand dieses Programms (ganz oder gar nicht) und nennt doppelte Barcodes\n      aktiver Messungen, die dem im Weg stehen\n  quarvel-admin generate --finished N --active M [--seed S] [--connection TEXT]\n      fügt N abgeschlossene und M aktive Messungen mit erzeugten Werten hinzu\n  quarvel-admin export --out DATEI.xls|DATEI.xlsx [FILTER] [--connection TEXT]\n      schreibt die abgeschlossenen Messungen des Filters mit den Spalten der Archivansicht;\n      eine .xls-Datei fasst höchstens 65535 Messungen\n  quarvel-admin report --layout DATEI.qrl --pdf DATEI.pdf [FILTER] [--connection TEXT]\n      druckt die abgeschlossenen Messungen des Filters in der Reihenfolge des Archivs über das\n      Drucklayout in eine PDF-Datei\n  quarvel-admin audit verify [--connection TEXT]\n      prüft die Kette des Prüfpfads und nennt die erste Zeile, die nicht passt (Exit-Code 1)\n  quarvel-admin audit list [--barcode B] [--user U] [--action create|change|delete]\n                           [--from JJJJ-MM-TT] [--to JJJJ-MM-TT] [--connection TEXT]\n      listet den Prüfpfad, älteste Zeile zuerst, durch Tabulatoren getrennt\n  quarvel-admin --help\n      zeigt diese Hilfe\nFILTER wie im Archiv (ohne Angabe: alle abgeschlossenen Messungen):\n  --from JJJJ-MM-TT --to JJJJ-MM-TT  Starttag von, bis (einschließlich)\n  --from-id N --to-id N              Nr. von, bis; --from-id allein wählt diese eine Nr.\n  --name MUSTER                      Probenname: % steht für beliebig viele Zeichen, _ für eines\n  --notes MUSTER                     Zusatzdaten 1 oder 2, ebenso\nOhne --connection gilt ConnectionString aus config.ini im Programmverzeichnis: dem Ordner\ndes Programms, wenn dort config.ini liegt, sonst QUARVEL_HOME, sonst ~/.config/Quarvel\n(mit /etc/quarvel/config.ini davor). Ist noch nichts eingerichtet, legt init dort\nconfig.ini und unter ~/.local/share/Quarvel die Datenbank an.\n--language de|en|it wählt die Sprache; sonst gilt die in Quarvel gewählte, dann die des Systems."_s,
                 StringKind::Text},
                {u"strDATABASE_CREATED"_s, u"Datenbank %1 angelegt."_s, StringKind::Text},
                {u"strFOLDER_MISSING"_s, u"Den Ordner für \"%1\" gibt es nicht."_s, StringKind::Text},
                {u"strTABLE_CREATED"_s, u"Tabelle Measurement angelegt: %1"_s, StringKind::Text},
                {u"strUP_TO_DATE"_s, u"Die Datenbank ist auf dem neuesten Stand (Schemastand %1): %2"_s,
                 StringKind::Text},
                {u"strUPGRADED"_s, u"Datenbank von Schemastand %1 auf %2 umgestellt: %3"_s, StringKind::Text},
                {u"strAUDIT_INTACT"_s,
                 u"Prüfpfad unversehrt: %1 versiegelte Zeilen, %2 Zeilen von Änderungen außerhalb von Quarvel noch nicht versiegelt."_s,
                 StringKind::Text},
                {u"strAUDIT_TABLE_MISSING"_s,
                 u"Prüfpfad fehlt: die Datenbank hat keine Tabelle AuditTrail. \"quarvel-admin upgrade\" legt ihn an."_s,
                 StringKind::Text},
                {u"strAUDIT_TRIGGERS_MISSING"_s,
                 u"Prüfpfad ungeschützt: es fehlen Trigger oder sie sind abgeschaltet (%1); Änderungen werden nicht mehr aufgezeichnet."_s,
                 StringKind::Text},
                {u"strAUDIT_ROW_CHANGED"_s,
                 u"Prüfpfad verletzt: die Zeile %1 (Folgenummer %2) wurde nach dem Versiegeln geändert."_s,
                 StringKind::Text},
                {u"strAUDIT_ROWS_MISSING"_s,
                 u"Prüfpfad verletzt: vor der Zeile %1 (Folgenummer %2) fehlen Zeilen; erwartet war Folgenummer %3."_s,
                 StringKind::Text},
                {u"strAUDIT_LIST_HEADER"_s,
                 u"Zeit (UTC)\tBenutzer\tArbeitsplatz\tAktion\tNr.\tBarcode\tFeld\tAlter Wert\tNeuer Wert\tGrund\tHerkunft"_s,
                 StringKind::Text},
                {u"strGENERATING"_s, u"%1 / %2 Messungen"_s, StringKind::Text},
                {u"strGENERATED"_s, u"%1 abgeschlossene und %2 aktive Messungen in %3 s erzeugt."_s,
                 StringKind::Text},
                {u"strTOO_MANY_ROWS"_s,
                 u"%1 Messungen passen nicht in diese Datei (höchstens %2). Es wurde nichts geschrieben."_s,
                 StringKind::Text},
                {u"strEXPORTED"_s, u"%1 Messungen nach %2 geschrieben."_s, StringKind::Text},
                {u"strPRINTED"_s, u"%1 Messungen auf %2 Seiten nach %3 gedruckt."_s, StringKind::Text},
            },
            {},
        },
    };
}

} // namespace

// The catalogue is built on the first call and kept for the rest of the program. C++ runs the
// initialization of a block-scope static exactly once, even when several threads make that first
// call at the same time. The list is const and never rebuilt, so the pointers findWindowTexts
// returns and the references taken into it stay valid for the whole program run.
const QList<WindowTexts> &windowTextCatalogue() {
    // Only the first call runs buildCatalogue; every later call returns the same list, so the
    // built-in texts cannot change after the first lookup.
    static const QList<WindowTexts> catalogue = buildCatalogue();
    // A reference is returned, not a copy, so callers iterating the catalogue pay nothing for the
    // roughly eleven entries and their tables.
    return catalogue;
}

// Looks up a section by exact, case-sensitive QString comparison, so "BarCode" finds the barcode
// dialog entry while "barcode" finds nothing. The returned pointer addresses an element of the
// static catalogue; it owns nothing and must not be deleted. nullptr is the only signal for an
// unknown section, and every helper below turns it into an empty result rather than an error.
const WindowTexts *findWindowTexts(const QString &section) {
    // Linear scan in catalogue order. The first entry whose section matches wins, so an entry
    // placed later under a section name already used earlier would never be found.
    for (const WindowTexts &window : windowTextCatalogue()) {
        // Only the section is compared; the other texts of an entry play no part in the lookup.
        if (window.section == section)
            return &window;
    }
    // Reached when no entry carries the requested name.
    return nullptr;
}

// Returns the built-in text of one component property, addressed by section and by a path of the
// form component.Property. Example: builtInText("Form1", "btnNew.Caption") resolves the Form1
// entry, walks its property table until the path matches and returns "N&eu" unchanged, ampersand
// included.
QString builtInText(const QString &section, const QString &path) {
    // The section is resolved first, so a path that several windows share cannot be mixed up.
    // Label1.Caption, for instance, is "Barcode" under NewEntry1 but "Leergewicht" under
    // BasicWeight.
    if (const WindowTexts *window = findWindowTexts(section)) {
        // Only the property table is searched, so a string-table key passed as the path finds
        // nothing. For the entries whose property table is {} the loop body never runs.
        for (const TranslatedProperty &property : window->properties) {
            // Paths are compared whole and case-sensitively; "btnNew.caption" would not match
            // "btnNew.Caption".
            if (property.path == path)
                return property.builtIn;
        }
    }
    // The same null QString is returned for an unknown section and for an unknown path, so the
    // result alone does not tell the caller which of the two was wrong.
    return QString();
}

// Same lookup as builtInText, but over the string table and matched on the key. Example:
// builtInString("WetWeight", "strPARSE_ERROR") yields "Falsche Eingabe", while the same key under
// "DryWeight" yields "Falsche Eingabe." with a full stop. Placeholders such as %1 or %d come back
// exactly as written, and filling them in is left to the caller.
QString builtInString(const QString &section, const QString &key) {
    if (const WindowTexts *window = findWindowTexts(section)) {
        // The first entry with a matching key wins, so a key repeated within one table would hide
        // its later copies. The StringKind is not consulted here, so FileName entries such as
        // strCONFIG_FILENAME come back like any other text.
        for (const StringTableKey &entry : window->strings) {
            if (entry.key == key)
                return entry.builtIn;
        }
    }
    // An unknown section and an unknown key both end here with a null QString.
    return QString();
}

// Lists the section names in catalogue order, one name per entry: the Form1 entry comes first and
// the Admin entry last.
QStringList languageFileSections() {
    // A fresh list is built on every call, so callers may change the result without affecting the
    // catalogue or later calls.
    QStringList sections;
    for (const WindowTexts &window : windowTextCatalogue())
        sections.append(window.section);
    // The list is returned by value.
    return sections;
}

// Registers every string-table key of the container's section with that container. The
// registration call is chosen from the entry's StringKind, and each key is registered with its
// built-in German text. The section is taken from container.sectionName(), so the container must
// report the right section before this is called, or it receives nothing.
void registerStringTable(LinkedTextContainer &container) {
    const WindowTexts *window = findWindowTexts(container.sectionName());
    // An unknown section returns without registering anything and without any message. The
    // mismatch only shows up when registrationDifferences is run for the same container, as a
    // single "unknown section [...]" line.
    if (!window)
        return;
    // Keys are registered in catalogue order. For NewEntry1, for example, strLABEL_CAPTION goes
    // first and strBARCODE_BLANKS last.
    for (const StringTableKey &key : window->strings) {
        // The switch has no default branch, so a StringKind value other than the three handled
        // here would pass through without any registration.
        switch (key.kind) {
        case StringKind::Text:
            // Text entries use Qt-style numbered placeholders such as %1 and %2, e.g. "Schale %1 ·
            // Probe %2", or none at all.
            container.addString(key.key, key.builtIn);
            break;
        // The Format entries in this catalogue are the four duration patterns of
        // MeasurementDataModule. They use printf-style %d placeholders, e.g. "%dh, %dm, %ds",
        // instead of %1, and they are the only keys registered through addFormatString.
        case StringKind::Format:
            container.addFormatString(key.key, key.builtIn);
            break;
        // The FileName entries are strCONFIG_FILENAME ("config.ini") and strCOM_FILE_NAME
        // ("comport.ini") of Form1, the only keys of this kind. They go through addFixedString
        // instead of addString.
        case StringKind::FileName:
            container.addFixedString(key.key, key.builtIn);
            break;
        }
    }
}

// Copies the container's current texts into the caller's variables, one pair of key and target
// pointer per string. Example: {{"strPARSE_ERROR", &parseError}} sets parseError to
// container.textOrDefault("strPARSE_ERROR"). The catalogue is not read here, so what each variable
// receives depends only on what the container holds. Every pointer is written through without a
// check, so each must be non-null and point to a live QString.
void fillStringTable(const LinkedTextContainer &container,
                     std::initializer_list<std::pair<const char *, QString *>> table) {
    // Keys are read as Latin-1 bytes through QLatin1String, so they must be plain ASCII like the
    // catalogue keys. Pairs are handled in list order, so if two pairs point at the same variable,
    // the later pair's text is the one that stays.
    for (const auto &[key, variable] : table)
        *variable = container.textOrDefault(QLatin1String(key));
}

// Compares what a container registered with what the catalogue lists for its section, in both
// directions, and returns one English message per mismatch. An empty list means every catalogue
// key and path is registered and nothing beyond them is. Only membership is checked, so
// registering the same key twice produces no message.
QStringList registrationDifferences(const LinkedTextContainer &container) {
    QStringList differences;
    const WindowTexts *window = findWindowTexts(container.sectionName());
    if (!window)
        return {QStringLiteral("unknown section [%1]").arg(container.sectionName())};
    // Both registered lists are fetched once up front. The checks below search them with
    // QStringList::contains, a linear scan for each lookup.
    const QStringList keys = container.registeredKeys();
    const QStringList paths = container.registeredPaths();
    // knownKeys and knownPaths collect the catalogue side while the first two loops run, so the
    // reverse checks do not need to walk the catalogue again.
    QStringList knownKeys;
    QStringList knownPaths;
    // First direction: keys the catalogue lists for this section that the container did not
    // register.
    for (const StringTableKey &key : window->strings) {
        knownKeys.append(key.key);
        // A container for AdditionalData that registered only strNOTE_TOO_LONG would get "key
        // strNOTE_READ_ONLY not registered" here.
        if (!keys.contains(key.key))
            differences.append(QStringLiteral("key %1 not registered").arg(key.key));
    }
    // Same check for property paths. For sections whose property table is {}, this loop adds
    // nothing and knownPaths stays empty.
    for (const TranslatedProperty &property : window->properties) {
        knownPaths.append(property.path);
        if (!paths.contains(property.path))
            differences.append(QStringLiteral("path %1 not registered").arg(property.path));
    }
    // Second direction: anything the container registered that the catalogue does not list,
    // reported in the container's own order.
    for (const QString &key : keys) {
        // Because knownKeys holds only this section's keys, a key that belongs to another window's
        // table is still reported as not in the language file.
        if (!knownKeys.contains(key))
            differences.append(QStringLiteral("key %1 not in the language file").arg(key));
    }
    // For sections whose property table is {}, every path the container registered lands here,
    // because knownPaths is empty. An AdditionalData container that also registered
    // "Label4.Caption" would get "path Label4.Caption not in the language file".
    for (const QString &path : paths) {
        if (!knownPaths.contains(path))
            differences.append(QStringLiteral("path %1 not in the language file").arg(path));
    }
    // The messages come out in a fixed order: missing keys in catalogue order, missing paths in
    // catalogue order, extra keys in registration order, then extra paths in registration order.
    return differences;
}
