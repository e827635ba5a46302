<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>ContactsPage</name>
    <message>
        <source>Contact files (vCard or CSV)</source>
        <translation>Kontaktdateien (vCard oder CSV)</translation>
    </message>
    <message>
        <source>When two files name the same number, the file higher in the list wins.</source>
        <translation>Nennen zwei Dateien dieselbe Nummer, gilt die weiter oben in der Liste.</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>&amp;Hinzufügen...</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>Numbers</source>
        <translation>Nummern</translation>
    </message>
    <message>
        <source>Home &amp;region:</source>
        <translation>Heimat&amp;region:</translation>
    </message>
    <message>
        <source>Two letters, such as GB or DE: how numbers without a country code are read. Empty: the region of your locale.</source>
        <translation>Zwei Buchstaben wie GB oder DE: So werden Nummern ohne Ländervorwahl gelesen. Leer: die Region Ihres Gebietsschemas.</translation>
    </message>
    <message>
        <source>&amp;Outside-line prefix:</source>
        <translation>&amp;Amtskennziffer:</translation>
    </message>
    <message>
        <source>The digits the telephone system puts before outside numbers (such as 9 or 0); empty: none.</source>
        <translation>Die Ziffern, die die Telefonanlage externen Nummern voranstellt (etwa 9 oder 0); leer: keine.</translation>
    </message>
    <message>
        <source>Show the &amp;Contact column in the call lists</source>
        <translation>Spalte „&amp;Kontakt“ in den Anruflisten zeigen</translation>
    </message>
</context>
<context>
    <name>DesktopPage</name>
    <message>
        <source>Tray</source>
        <translation>Infobereich</translation>
    </message>
    <message>
        <source>Show Linnet in the system &amp;tray</source>
        <translation>Linnet im &amp;Infobereich anzeigen</translation>
    </message>
    <message>
        <source>&amp;Closing the window keeps Linnet running in the tray</source>
        <translation>Beim Schließen des Fensters im Infobereich &amp;weiterlaufen</translation>
    </message>
    <message>
        <source>Start &amp;hidden in the tray</source>
        <translation>&amp;Versteckt im Infobereich starten</translation>
    </message>
    <message>
        <source>Log-in</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>&amp;Start Linnet when I log in</source>
        <translation>Linnet bei der &amp;Anmeldung starten</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>Call History</source>
        <translation>Anrufliste</translation>
    </message>
    <message>
        <source>Search number, name or extension</source>
        <translation>Rufnummer, Name oder Nebenstelle suchen</translation>
    </message>
    <message>
        <source>&amp;Period:</source>
        <translation>&amp;Zeitraum:</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Last 7 days</source>
        <translation>Letzte 7 Tage</translation>
    </message>
    <message>
        <source>Last 30 days</source>
        <translation>Letzte 30 Tage</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Custom…</source>
        <translation>Eigener Zeitraum…</translation>
    </message>
    <message>
        <source>The first day</source>
        <translation>Der erste Tag</translation>
    </message>
    <message>
        <source>to</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>The last day</source>
        <translation>Der letzte Tag</translation>
    </message>
    <message>
        <source>&amp;Show:</source>
        <translation>&amp;Anzeigen:</translation>
    </message>
    <message>
        <source>All calls</source>
        <translation>Alle Anrufe</translation>
    </message>
    <message>
        <source>Incoming</source>
        <translation>Eingehende</translation>
    </message>
    <message>
        <source>Outgoing</source>
        <translation>Ausgehende</translation>
    </message>
    <message>
        <source>Missed</source>
        <translation>Verpasste</translation>
    </message>
    <message>
        <source>Unanswered</source>
        <translation>Nicht angenommene</translation>
    </message>
    <message>
        <source>Handled</source>
        <translation>Erledigte</translation>
    </message>
    <message>
        <source>Not handled</source>
        <translation>Nicht erledigte</translation>
    </message>
    <message>
        <source>&amp;Calls</source>
        <translation>A&amp;nrufe</translation>
    </message>
    <message>
        <source>S&amp;tatistics</source>
        <translation>&amp;Statistik</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>A&amp;ktualisieren</translation>
    </message>
    <message>
        <source>&amp;Export…</source>
        <translation>&amp;Exportieren…</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Call Back</source>
        <translation>Zurückrufen</translation>
    </message>
    <message>
        <source>Call the selected number through the telephony application</source>
        <translation>Die ausgewählte Rufnummer über die Telefonie-Anwendung anrufen</translation>
    </message>
    <message>
        <source>Copy Number</source>
        <translation>Rufnummer kopieren</translation>
    </message>
    <message>
        <source>Copy the numbers of the selected calls</source>
        <translation>Die Rufnummern der ausgewählten Anrufe kopieren</translation>
    </message>
    <message>
        <source>Mark Handled</source>
        <translation>Als erledigt markieren</translation>
    </message>
    <message>
        <source>Mark the selected missed calls as handled by you</source>
        <translation>Die ausgewählten verpassten Anrufe als von Ihnen erledigt markieren</translation>
    </message>
    <message>
        <source>Mark Not Handled</source>
        <translation>Als nicht erledigt markieren</translation>
    </message>
    <message>
        <source>Mark the selected missed calls as not handled again</source>
        <translation>Die ausgewählten verpassten Anrufe wieder als nicht erledigt markieren</translation>
    </message>
    <message>
        <source>Delete…</source>
        <translation>Löschen…</translation>
    </message>
    <message>
        <source>Delete the selected calls from the call history</source>
        <translation>Die ausgewählten Anrufe aus der Anrufliste löschen</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportieren…</translation>
    </message>
</context>
<context>
    <name>JournalPage</name>
    <message>
        <source>Calls kept</source>
        <translation>Aufbewahrte Anrufe</translation>
    </message>
    <message>
        <source>&amp;Keep calls for</source>
        <translation>Anrufe &amp;aufbewahren für</translation>
    </message>
    <message>
        <source> days</source>
        <translation> Tage</translation>
    </message>
    <message>
        <source>&amp;Restore missed calls of the last</source>
        <translation>&amp;Wiederherstellen: verpasste Anrufe der letzten</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>Missed calls nobody has handled return to the missed-calls list when Linnet starts.</source>
        <translation>Verpasste Anrufe, die niemand erledigt hat, kommen beim Start von Linnet zurück in die Liste der verpassten Anrufe.</translation>
    </message>
    <message>
        <source>Where the call journal is kept</source>
        <translation>Speicherort des Anrufjournals</translation>
    </message>
    <message>
        <source>On this &amp;computer</source>
        <translation>Auf diesem &amp;Computer</translation>
    </message>
    <message>
        <source>On a database &amp;server, shared by the office:</source>
        <translation>Auf einem &amp;Datenbankserver, gemeinsam für das Büro:</translation>
    </message>
    <message>
        <source>postgresql://desk@server/linnet or service=office</source>
        <translation>postgresql://desk@server/linnet oder service=office</translation>
    </message>
    <message>
        <source>Linnet never stores a password: keep it in ~/.pgpass or a PostgreSQL service file.</source>
        <translation>Linnet speichert nie ein Kennwort: Legen Sie es in ~/.pgpass oder einer PostgreSQL-Dienstdatei ab.</translation>
    </message>
</context>
<context>
    <name>NotificationsPage</name>
    <message>
        <source>Show a notification for</source>
        <translation>Eine Benachrichtigung zeigen für</translation>
    </message>
    <message>
        <source>&amp;Ringing incoming calls</source>
        <translation>&amp;Klingelnde eingehende Anrufe</translation>
    </message>
    <message>
        <source>&amp;Missed calls</source>
        <translation>&amp;Verpasste Anrufe</translation>
    </message>
    <message>
        <source>&amp;Connection to the telephone system lost and restored</source>
        <translation>Verbindung zur &amp;Telefonanlage verloren und wiederhergestellt</translation>
    </message>
    <message>
        <source>Lost after &amp;no answer for</source>
        <translation>Verloren nach &amp;Stille von</translation>
    </message>
    <message>
        <source> min</source>
        <translation> Min.</translation>
    </message>
    <message>
        <source>Only calls at my &amp;extensions (empty for all extensions):</source>
        <translation>Nur Anrufe an meinen &amp;Nebenstellen (leer für alle Nebenstellen):</translation>
    </message>
    <message>
        <source>for example 201, 202</source>
        <translation>zum Beispiel 201, 202</translation>
    </message>
    <message>
        <source>&amp;Quiet mode: show no notifications</source>
        <translation>&amp;Ruhemodus: keine Benachrichtigungen zeigen</translation>
    </message>
</context>
<context>
    <name>PreferencesDialog</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Nebenstelle</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Nummer</translation>
    </message>
    <message>
        <source>Other Party</source>
        <translation>Gegenstelle</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>Richtung</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Date/Time</source>
        <translation>Datum/Zeit</translation>
    </message>
    <message>
        <source>Wait</source>
        <translation>Wartezeit</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Choose system to monitor</source>
        <translation>Zu überwachende Telefonanlage wählen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Immediately refresh the &apos;Active Calls&apos; list</source>
        <translation>Die Liste „Aktive Anrufe“ sofort aktualisieren</translation>
    </message>
    <message>
        <source>Show RAS Calls</source>
        <translation>RAS-Anrufe anzeigen</translation>
    </message>
    <message>
        <source>Toggle the display of RAS calls</source>
        <translation>RAS-Anrufe ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Show Missed Calls</source>
        <translation>Verpasste Anrufe anzeigen</translation>
    </message>
    <message>
        <source>Toggle the display of the &apos;Missed Incoming Calls&apos; list</source>
        <translation>Die Liste „Verpasste eingehende Anrufe“ ein- oder ausblenden</translation>
    </message>
    <message>
        <source>Clear Missed Calls</source>
        <translation>Verpasste Anrufe löschen</translation>
    </message>
    <message>
        <source>Clear the entries from the &apos;Missed Incoming Calls&apos; list</source>
        <translation>Die Einträge der Liste „Verpasste eingehende Anrufe“ löschen</translation>
    </message>
    <message>
        <source>Steal Call</source>
        <translation>Anruf übernehmen</translation>
    </message>
    <message>
        <source>Steal the selected call</source>
        <translation>Den ausgewählten Anruf an Ihr Telefon holen</translation>
    </message>
    <message>
        <source>Call</source>
        <translation>Anrufen</translation>
    </message>
    <message>
        <source>Make a call to selected missed incoming call</source>
        <translation>Den ausgewählten verpassten Anrufer zurückrufen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Change Linnet&apos;s preferences</source>
        <translation>Die Einstellungen von Linnet ändern</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Using Help</source>
        <translation>Hilfe verwenden</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Call History…</source>
        <translation>Anrufliste…</translation>
    </message>
    <message>
        <source>Show the history of calls</source>
        <translation>Die Anrufliste anzeigen</translation>
    </message>
</context>
<context>
    <name>TOldSelPbxDlg</name>
    <message>
        <source>Select System</source>
        <translation>Telefonanlage wählen</translation>
    </message>
    <message>
        <source>Enter System IP Address</source>
        <translation>IP-Adresse der Anlage eingeben</translation>
    </message>
    <message>
        <source>Enter System Password</source>
        <translation>Kennwort der Anlage eingeben</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>linnet::CallNotifier</name>
    <message>
        <source>Incoming call</source>
        <translation>Eingehender Anruf</translation>
    </message>
    <message>
        <source>Ringing at %1</source>
        <translation>Klingelt bei %1</translation>
    </message>
    <message>
        <source>Show Linnet</source>
        <translation>Linnet anzeigen</translation>
    </message>
    <message>
        <source>Pick up</source>
        <translation>Abheben</translation>
    </message>
    <message>
        <source>Missed call</source>
        <translation>Verpasster Anruf</translation>
    </message>
    <message>
        <source>At %1, %2</source>
        <translation>Bei %1, %2</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Call back</source>
        <translation>Zurückrufen</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 bei %2</translation>
    </message>
    <message>
        <source>%1 incoming calls</source>
        <translation>%1 eingehende Anrufe</translation>
    </message>
    <message>
        <source>%1 missed calls</source>
        <translation>%1 verpasste Anrufe</translation>
    </message>
    <message>
        <source>Connection restored</source>
        <translation>Verbindung wiederhergestellt</translation>
    </message>
    <message>
        <source>Connection lost</source>
        <translation>Verbindung verloren</translation>
    </message>
    <message>
        <source>Not picked up</source>
        <translation>Nicht abgehoben</translation>
    </message>
    <message>
        <source>The call %1 is no longer ringing.</source>
        <translation>Der Anruf %1 klingelt nicht mehr.</translation>
    </message>
    <message>
        <source>No telephony application answered to pick up the call %1.</source>
        <translation>Keine Telefonie-Anwendung hat geantwortet, um den Anruf %1 abzuheben.</translation>
    </message>
    <message>
        <source>Not called back</source>
        <translation>Nicht zurückgerufen</translation>
    </message>
    <message>
        <source>No telephony application answered to call %1.</source>
        <translation>Keine Telefonie-Anwendung hat geantwortet, um %1 anzurufen.</translation>
    </message>
</context>
<context>
    <name>linnet::ConnectionStatusBar</name>
    <message>
        <source>Logged out</source>
        <translation>Abgemeldet</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>Verbinde mit %1…</translation>
    </message>
    <message>
        <source>Renewing the login at %1…</source>
        <translation>Erneuere die Anmeldung bei %1…</translation>
    </message>
    <message>
        <source>Re-connecting (no word from the system for %1 s)</source>
        <translation>Verbinde erneut (seit %1 s keine Nachricht von der Anlage)</translation>
    </message>
    <message>
        <source>No answer from %1</source>
        <translation>Keine Antwort von %1</translation>
    </message>
    <message>
        <source>No answer from %1 — next try in %2 s</source>
        <translation>Keine Antwort von %1 — nächster Versuch in %2 s</translation>
    </message>
    <message>
        <source>Waiting for the call list…</source>
        <translation>Warte auf die Anrufliste…</translation>
    </message>
    <message>
        <source>Logged in to %1</source>
        <translation>Angemeldet bei %1</translation>
    </message>
    <message>
        <source>No word from the system yet</source>
        <translation>Noch keine Nachricht von der Anlage</translation>
    </message>
    <message>
        <source>Last word from the system at %1</source>
        <translation>Letzte Nachricht von der Anlage um %1</translation>
    </message>
    <message>
        <source>Missed calls: %1</source>
        <translation>Verpasste Anrufe: %1</translation>
    </message>
</context>
<context>
    <name>linnet::ContactsPage</name>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>%1 (from your locale)</source>
        <translation>%1 (aus Ihrem Gebietsschema)</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>Home region</source>
        <translation>Heimatregion</translation>
    </message>
    <message>
        <source>Outside-line prefix</source>
        <translation>Amtskennziffer</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Add Contact Files</source>
        <translation>Kontaktdateien hinzufügen</translation>
    </message>
    <message>
        <source>Contacts (*.vcf *.vcard *.csv);;All files (*)</source>
        <translation>Kontakte (*.vcf *.vcard *.csv);;Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>linnet::DesktopPage</name>
    <message>
        <source>Tray and Log-in</source>
        <translation>Infobereich und Anmeldung</translation>
    </message>
</context>
<context>
    <name>linnet::HelpWindow</name>
    <message>
        <source>&lt;html&gt;&lt;head&gt;&lt;title&gt;Using Help&lt;/title&gt;&lt;/head&gt;&lt;body&gt;&lt;h2&gt;Using Help&lt;/h2&gt;&lt;p&gt;The help window shows the program&apos;s help one page at a time. Underlined words are links: click one to go to the topic it names.&lt;/p&gt;&lt;h3&gt;Moving around&lt;/h3&gt;&lt;table cellspacing=&apos;0&apos; cellpadding=&apos;3&apos;&gt;&lt;tr&gt;&lt;td&gt;&lt;b&gt;Contents&lt;/b&gt;&lt;/td&gt;&lt;td&gt;goes back to the first page of the help, with the list of topics.&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;&lt;b&gt;Back&lt;/b&gt; (Alt+Left)&lt;/td&gt;&lt;td&gt;returns to the page you saw before.&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;&lt;b&gt;Forward&lt;/b&gt; (Alt+Right)&lt;/td&gt;&lt;td&gt;goes forward again after Back.&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;&lt;b&gt;Using Help&lt;/b&gt;&lt;/td&gt;&lt;td&gt;shows this page.&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;h3&gt;Reading a page&lt;/h3&gt;&lt;p&gt;Scroll with the mouse wheel, the scroll bar, or the keys Up, Down, Page Up, Page Down, Home and End. Hold Ctrl while turning the mouse wheel to make the text larger or smaller. Press Tab to step from link to link and Enter to follow the marked link.&lt;/p&gt;&lt;p&gt;You can select text with the mouse and copy it with Ctrl+C.&lt;/p&gt;&lt;h3&gt;Closing&lt;/h3&gt;&lt;p&gt;Press Esc or close the window. The help window stays open beside the program until you close it, and closes when the program ends; the Help menu opens it again.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head&gt;&lt;title&gt;Hilfe verwenden&lt;/title&gt;&lt;/head&gt;&lt;body&gt;&lt;h2&gt;Hilfe verwenden&lt;/h2&gt;&lt;p&gt;Das Hilfefenster zeigt die Hilfe des Programms Seite für Seite. Unterstrichene Wörter sind Verweise: Ein Klick darauf führt zu dem Thema, das sie nennen.&lt;/p&gt;&lt;h3&gt;Bewegen&lt;/h3&gt;&lt;table cellspacing=&apos;0&apos; cellpadding=&apos;3&apos;&gt;&lt;tr&gt;&lt;td&gt;&lt;b&gt;Inhalt&lt;/b&gt;&lt;/td&gt;&lt;td&gt;führt zurück zur ersten Seite der Hilfe, mit der Liste der Themen.&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;&lt;b&gt;Zurück&lt;/b&gt; (Alt+Links)&lt;/td&gt;&lt;td&gt;kehrt zur zuvor gezeigten Seite zurück.&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;&lt;b&gt;Vorwärts&lt;/b&gt; (Alt+Rechts)&lt;/td&gt;&lt;td&gt;geht nach Zurück wieder vorwärts.&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;&lt;b&gt;Hilfe verwenden&lt;/b&gt;&lt;/td&gt;&lt;td&gt;zeigt diese Seite.&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;h3&gt;Eine Seite lesen&lt;/h3&gt;&lt;p&gt;Blättern Sie mit dem Mausrad, der Bildlaufleiste oder den Tasten Auf, Ab, Bild auf, Bild ab, Pos1 und Ende. Halten Sie Strg gedrückt, während Sie das Mausrad drehen, um die Schrift zu vergrößern oder zu verkleinern. Mit Tab springen Sie von Verweis zu Verweis, mit der Eingabetaste folgen Sie dem markierten Verweis.&lt;/p&gt;&lt;p&gt;Sie können Text mit der Maus markieren und mit Strg+C kopieren.&lt;/p&gt;&lt;h3&gt;Schließen&lt;/h3&gt;&lt;p&gt;Drücken Sie Esc oder schließen Sie das Fenster. Das Hilfefenster bleibt neben dem Programm offen, bis Sie es schließen, und schließt sich, wenn das Programm endet; das Menü Hilfe öffnet es wieder.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Vorwärts</translation>
    </message>
    <message>
        <source>Using Help</source>
        <translation>Hilfe verwenden</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head&gt;&lt;title&gt;Help&lt;/title&gt;&lt;/head&gt;&lt;body&gt;&lt;h3&gt;Cannot find the help file %1&lt;/h3&gt;&lt;p&gt;The help files are installed in the folder Help of Linnet&apos;s data folder.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head&gt;&lt;title&gt;Hilfe&lt;/title&gt;&lt;/head&gt;&lt;body&gt;&lt;h3&gt;Die Hilfedatei %1 wurde nicht gefunden&lt;/h3&gt;&lt;p&gt;Die Hilfedateien liegen im Ordner Help des Datenordners von Linnet.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>linnet::HistoryModel</name>
    <message>
        <source>Date/Time</source>
        <translation>Datum/Zeit</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Nebenstelle</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Nummer</translation>
    </message>
    <message>
        <source>Other Party</source>
        <translation>Gegenstelle</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>Richtung</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Answered</source>
        <translation>Angenommen</translation>
    </message>
    <message>
        <source>Wait</source>
        <translation>Wartezeit</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Handled</source>
        <translation>Erledigt</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Not handled</source>
        <translation>Nicht erledigt</translation>
    </message>
    <message>
        <source>Handled by %1</source>
        <translation>Erledigt von %1</translation>
    </message>
    <message>
        <source>Handled by %1 at %2</source>
        <translation>Erledigt von %1 am %2</translation>
    </message>
    <message>
        <source>Began %1, ended %2
System %3 (%4), call %5</source>
        <translation>Beginn %1, Ende %2
Telefonanlage %3 (%4), Anruf %5</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>Kontakt</translation>
    </message>
</context>
<context>
    <name>linnet::HistoryStatisticsView</name>
    <message>
        <source>Answered</source>
        <translation>Angenommen</translation>
    </message>
    <message>
        <source>Missed</source>
        <translation>Verpasst</translation>
    </message>
    <message>
        <source>Not answered</source>
        <translation>Nicht angenommen</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt; calls: &lt;b&gt;%2&lt;/b&gt; answered, &lt;b&gt;%3&lt;/b&gt; missed, %4 not answered &amp;nbsp;·&amp;nbsp; %5 incoming, %6 outgoing &amp;nbsp;·&amp;nbsp; wait of incoming calls: &lt;b&gt;%7&lt;/b&gt; on average, &lt;b&gt;%8&lt;/b&gt; at the longest</source>
        <translation>&lt;b&gt;%1&lt;/b&gt; Anrufe: &lt;b&gt;%2&lt;/b&gt; angenommen, &lt;b&gt;%3&lt;/b&gt; verpasst, %4 nicht angenommen &amp;nbsp;·&amp;nbsp; %5 eingehend, %6 ausgehend &amp;nbsp;·&amp;nbsp; Wartezeit eingehender Anrufe: durchschnittlich &lt;b&gt;%7&lt;/b&gt;, höchstens &lt;b&gt;%8&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Calls per hour of the day</source>
        <translation>Anrufe pro Stunde des Tages</translation>
    </message>
    <message>
        <source>Calls per day</source>
        <translation>Anrufe pro Tag</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Anrufe</translation>
    </message>
    <message>
        <source>Answered and missed</source>
        <translation>Angenommen und verpasst</translation>
    </message>
    <message>
        <source>Busiest extensions</source>
        <translation>Nebenstellen mit den meisten Anrufen</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(keine)</translation>
    </message>
</context>
<context>
    <name>linnet::HistoryWindow</name>
    <message>
        <source>Export Calls</source>
        <translation>Anrufe exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>1 call</source>
        <translation>1 Anruf</translation>
    </message>
    <message>
        <source>%1 calls</source>
        <translation>%1 Anrufe</translation>
    </message>
    <message>
        <source>%1 Call History</source>
        <translation>%1 – Anrufliste</translation>
    </message>
    <message>
        <source>No calls have been recorded yet: there is no call journal at %1.</source>
        <translation>Es wurden noch keine Anrufe aufgezeichnet: Unter %1 gibt es kein Anrufjournal.</translation>
    </message>
    <message>
        <source>No calls</source>
        <translation>Keine Anrufe</translation>
    </message>
    <message>
        <source>No calls match</source>
        <translation>Keine passenden Anrufe</translation>
    </message>
    <message>
        <source>Counting…</source>
        <translation>Wird gezählt…</translation>
    </message>
    <message>
        <source>No calls have been recorded yet.</source>
        <translation>Es wurden noch keine Anrufe aufgezeichnet.</translation>
    </message>
    <message>
        <source>Calling %1.</source>
        <translation>%1 wird angerufen.</translation>
    </message>
    <message>
        <source>No telephony application answered; nothing was dialled.</source>
        <translation>Keine Telefonie-Anwendung hat geantwortet; es wurde nichts gewählt.</translation>
    </message>
    <message>
        <source>The call is no longer selected.</source>
        <translation>Der Anruf ist nicht mehr ausgewählt.</translation>
    </message>
    <message>
        <source>Copied %1.</source>
        <translation>%1 kopiert.</translation>
    </message>
    <message>
        <source>Copied %1 numbers.</source>
        <translation>%1 Rufnummern kopiert.</translation>
    </message>
    <message>
        <source>Marked %1 %2.</source>
        <translation>%1 als %2 markiert.</translation>
    </message>
    <message>
        <source>handled</source>
        <translation>erledigt</translation>
    </message>
    <message>
        <source>not handled</source>
        <translation>nicht erledigt</translation>
    </message>
    <message>
        <source>Delete the selected call from the call history?</source>
        <translation>Den ausgewählten Anruf aus der Anrufliste löschen?</translation>
    </message>
    <message>
        <source>Delete the %1 selected calls from the call history?</source>
        <translation>Die %1 ausgewählten Anrufe aus der Anrufliste löschen?</translation>
    </message>
    <message>
        <source> This cannot be undone.</source>
        <translation> Dies kann nicht rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>Deleted %1.</source>
        <translation>%1 gelöscht.</translation>
    </message>
    <message>
        <source>Exporting calls to %1…</source>
        <translation>Anrufe werden nach %1 exportiert…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Exported %1 to %2.</source>
        <translation>%1 nach %2 exportiert.</translation>
    </message>
    <message>
        <source>The export was stopped; no file was written.</source>
        <translation>Der Export wurde abgebrochen; es wurde keine Datei geschrieben.</translation>
    </message>
    <message>
        <source>Name this number…</source>
        <translation>Diese Nummer benennen…</translation>
    </message>
</context>
<context>
    <name>linnet::JournalDesk</name>
    <message>
        <source>The missed calls of earlier days could not be read: %1</source>
        <translation>Die verpassten Anrufe früherer Tage konnten nicht gelesen werden: %1</translation>
    </message>
</context>
<context>
    <name>linnet::JournalPage</name>
    <message>
        <source>Journal</source>
        <translation>Anrufjournal</translation>
    </message>
    <message>
        <source>Enter the database server of the call journal, or keep it on this computer.</source>
        <translation>Geben Sie den Datenbankserver des Anrufjournals ein, oder behalten Sie es auf diesem Computer.</translation>
    </message>
    <message>
        <source>The database server is named by a postgresql:// address (postgresql://desk@server/linnet) or by PostgreSQL&apos;s keyword=value text (service=office).</source>
        <translation>Der Datenbankserver wird mit einer postgresql://-Adresse (postgresql://desk@server/linnet) oder mit einem Text der Form Schlüsselwort=Wert von PostgreSQL (service=office) angegeben.</translation>
    </message>
    <message>
        <source>The password was taken out of the database server&apos;s address: Linnet never stores one. Keep it in ~/.pgpass or a PostgreSQL service file, and press OK again.</source>
        <translation>Das Kennwort wurde aus der Adresse des Datenbankservers entfernt: Linnet speichert nie ein Kennwort. Legen Sie es in ~/.pgpass oder einer PostgreSQL-Dienstdatei ab und klicken Sie erneut auf OK.</translation>
    </message>
</context>
<context>
    <name>linnet::LinnetApplication</name>
    <message>
        <source>Unknown exception.</source>
        <translation>Unbekannte Ausnahme.</translation>
    </message>
</context>
<context>
    <name>linnet::NameNumberDialog</name>
    <message>
        <source>Name This Number - %1</source>
        <translation>Nummer benennen - %1</translation>
    </message>
    <message>
        <source>Number:</source>
        <translation>Nummer:</translation>
    </message>
    <message>
        <source>Contacts say:</source>
        <translation>Laut Kontakten:</translation>
    </message>
    <message>
        <source>empty: forget this name</source>
        <translation>leer: Namen vergessen</translation>
    </message>
    <message>
        <source>Anna Berg</source>
        <translation>Anna Berg</translation>
    </message>
    <message>
        <source>&amp;Name:</source>
        <translation>&amp;Name:</translation>
    </message>
    <message>
        <source>&amp;Company:</source>
        <translation>&amp;Firma:</translation>
    </message>
</context>
<context>
    <name>linnet::NotificationsPage</name>
    <message>
        <source>Notifications</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>My extensions: %1.</source>
        <translation>Meine Nebenstellen: %1.</translation>
    </message>
</context>
<context>
    <name>linnet::PhonebookService</name>
    <message>
        <source>Contact file not read: %1</source>
        <translation>Kontaktdatei nicht gelesen: %1</translation>
    </message>
</context>
<context>
    <name>linnet::PreferencesDialog</name>
    <message>
        <source>%1 Preferences</source>
        <translation>%1 – Einstellungen</translation>
    </message>
</context>
<context>
    <name>linnet::TMainForm</name>
    <message>
        <source>Cannot open the network socket: %1</source>
        <translation>Der Netzwerk-Socket kann nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>The password of the telephone system is too long: Linnet can send at most %1 characters of it. Enter the password with Open... in the File menu.</source>
        <translation>Das Kennwort der Telefonanlage ist zu lang: Linnet kann höchstens %1 Zeichen davon senden. Geben Sie das Kennwort mit Öffnen... im Menü Datei ein.</translation>
    </message>
    <message>
        <source>No Version Info</source>
        <translation>Keine Versionsinformation</translation>
    </message>
    <message>
        <source>Ver: &quot;comctl32.dll&quot;</source>
        <translation>Ver: &quot;comctl32.dll&quot;</translation>
    </message>
    <message>
        <source>The call has ended.</source>
        <translation>Der Anruf ist beendet.</translation>
    </message>
    <message>
        <source>The call is no longer selected.</source>
        <translation>Der Anruf ist nicht mehr ausgewählt.</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>Kontakt</translation>
    </message>
    <message>
        <source>Name this number…</source>
        <translation>Diese Nummer benennen…</translation>
    </message>
    <message>
        <source>This row has no number to name.</source>
        <translation>Diese Zeile hat keine Nummer zum Benennen.</translation>
    </message>
</context>
<context>
    <name>linnet::TOldSelPbxDlg</name>
    <message>
        <source>&quot;%1&quot; is not a valid IP address.</source>
        <translation>„%1“ ist keine gültige IP-Adresse.</translation>
    </message>
</context>
<context>
    <name>linnet::TrayIcon</name>
    <message>
        <source>Show Linnet</source>
        <translation>Linnet anzeigen</translation>
    </message>
    <message>
        <source>Call History…</source>
        <translation>Anrufliste…</translation>
    </message>
    <message>
        <source>Clear Missed Calls</source>
        <translation>Verpasste Anrufe löschen</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Linnet</source>
        <translation>Linnet</translation>
    </message>
    <message>
        <source>Active calls: %1</source>
        <translation>Aktive Anrufe: %1</translation>
    </message>
    <message>
        <source>Missed calls: %1</source>
        <translation>Verpasste Anrufe: %1</translation>
    </message>
</context>
</TS>
