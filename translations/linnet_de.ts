<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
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
    <name>linnet::JournalDesk</name>
    <message>
        <source>The missed calls of earlier days could not be read: %1</source>
        <translation>Die verpassten Anrufe früherer Tage konnten nicht gelesen werden: %1</translation>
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
</context>
<context>
    <name>linnet::TOldSelPbxDlg</name>
    <message>
        <source>&quot;%1&quot; is not a valid IP address.</source>
        <translation>„%1“ ist keine gültige IP-Adresse.</translation>
    </message>
</context>
</TS>
