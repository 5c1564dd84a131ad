// The about box (template 1002): logo, name and version, description, the product's web
// page as a link that opens in the browser, OK.
#pragma once

class QWidget;

namespace nalo {

// The web page the about box links to.
inline constexpr const char* kProductWebPage = "https://nalo.example.org/";

// Modal; returns when the box is closed.
void ShowAbout(QWidget* owner);

}  // namespace nalo
