#pragma once

class OfdChildFrame;

// The file commands of an OFD window: the application menu's export entries, conversion,
// merge and split, the revisions shown and the compliance check.
class OfdFileCommands {
public:
    explicit OfdFileCommands(OfdChildFrame& window) : m_w(window) {}

    void on_appmenu_export_clicked();
    void on_appmenu_exportImg_clicked();
    // The usage event goes out whatever the user did in the dialog.
    void onTriggeredOFD2PDF();
    void onTriggeredPDF2OFD();
    void onTriggeredShowRevise();
    void onConvertDlg(int source, int target);
    void onMergeDlg();
    void onSplitDlg();
    // Loads the compliance check's library with the first check.
    void runSchemaCheck();

private:
    OfdChildFrame& m_w;
};
