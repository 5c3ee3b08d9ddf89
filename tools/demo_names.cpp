/*
 * Holds the fixed tables behind the demo data and lets the compiler prove them sound before
 * anything can run. Each kind of project points at its own list of work descriptions, and the
 * number of projects per client is worked out from the client's status and its position in the
 * table. Compile-time checks measure the texts against their field widths and compare the table
 * sizes and the project total with the counts in demo_data.h. Other code reaches the tables
 * through read-only spans, so nothing is copied, and there is no set-up call to make first.
 */
#include "tools/demo_names.h"

#include <cstddef>
#include <iterator>

#include "tools/demo_data.h"

namespace hwdata::demo {

namespace {

// The position of a row matters: projectsOf() takes the row number modulo 3, so a row inserted or
// moved changes the project counts of active clients after it. Zip codes are numbers and lose
// their leading zero, so 04101 is written 4101; with the zero C++ would read it as octal, which
// gives 2113. Status codes are written already cut to six characters, as "PROSPE" and "INACTI",
// because projectsOf() compares them in that form.
constexpr ClientSeed Clients[] = {
    {"ALDER", "Alder Creek Veterinary Clinic", "1420 Alder Creek Rd", "", "Eugene", "OR", 97401, 2215, 541,
     "Dr. Margaret Olsen", "ACTIVE", "30", 65,
     "Two offices share one server. Dr. Olsen signs off on anything over $500."},
    {"BAYVW", "Bayview Property Management", "88 Harbor St", "Suite 300", "Portland", "ME", 4101, 0, 207,
     "Kevin Marchand", "ACTIVE", "30", 75, "Bills go to the accounts payable box, not to Kevin."},
    {"BRKSTN", "Brookstone Family Dental", "301 Brookstone Pkwy", "", "Madison", "WI", 53703, 1187, 608, "Linda Haugen",
     "ACTIVE", "15", 70, ""},
    {"CASCAD", "Cascade Outdoor Supply", "2770 Mountain View Dr", "", "Bend", "OR", 97702, 0, 541, "Tom Reyes",
     "ACTIVE", "30", 60, "Busy season is October to March; schedule upgrades for late spring."},
    {"CEDAR", "Cedar Ridge Montessori School", "45 Schoolhouse Ln", "", "Asheville", "NC", 28801, 3320, 828,
     "Anne Whitfield", "ACTIVE", "45", 55, "Nonprofit rate agreed in writing."},
    {"COPPER", "Copperfield Machine Works", "9 Industrial Way", "Building C", "Lancaster", "PA", 17601, 0, 717,
     "Frank Kowalski", "ACTIVE", "30", 80, ""},
    {"CRSTVW", "Crestview Insurance Agency", "615 Main St", "2nd Floor", "Bloomington", "IN", 47404, 5501, 812,
     "Susan Albright", "ACTIVE", "30", 75, ""},
    {"DOVER", "Dover & Hale Attorneys at Law", "1200 Court Sq", "Suite 410", "Charleston", "SC", 29401, 0, 843,
     "Richard Hale", "ACTIVE", "15", 95, "Confidential files: work on site only, never take backups off the premises."},
    {"ELMST", "Elm Street Bakery", "212 Elm St", "", "Burlington", "VT", 5401, 0, 802, "Rosa Delgado", "ACTIVE", "DR",
     50, ""},
    {"FAIRWY", "Fairway Golf & Country Club", "1 Fairway Dr", "", "Savannah", "GA", 31405, 7710, 912, "Gordon Pike",
     "HOLD", "30", 70, "On hold until the new clubhouse opens."},
    {"FOXHLW", "Fox Hollow Vineyards", "3480 Vineyard Rd", "", "Frederick", "MD", 21702, 0, 301, "Claire Fontaine",
     "ACTIVE", "30", 65, ""},
    {"GRANIT", "Granite State Roofing", "77 Quarry Rd", "", "Concord", "NH", 3301, 4450, 603, "Mike Sullivan", "ACTIVE",
     "10", 60, ""},
    {"GREENL", "Greenleaf Landscaping", "5150 County Rd 12", "", "Fort Collins", "CO", 80524, 0, 970, "Jake Lindqvist",
     "ACTIVE", "30", 55, "Call before 8 am or after 4 pm; crews are out all day."},
    {"HARBOR", "Harborlight Marine Services", "14 Wharf St", "", "Newport", "RI", 2840, 0, 401, "Ellen Costa", "ACTIVE",
     "30", 70, ""},
    {"HILLTP", "Hilltop Pediatrics", "900 Medical Center Dr", "Suite 120", "Knoxville", "TN", 37920, 2231, 865,
     "Dr. Samuel Price", "ACTIVE", "30", 85, ""},
    {"IRONWD", "Ironwood Construction Co.", "4400 Commerce Blvd", "", "Boise", "ID", 83705, 0, 208, "Dale Mercer",
     "ACTIVE", "45", 75, ""},
    {"JUNIPR", "Juniper Health Foods", "318 Pearl St", "", "Boulder", "CO", 80302, 0, 303, "Maya Goldberg", "CLOSED",
     "DR", 50, "Store closed in the spring; final invoice paid."},
    {"KESTRL", "Kestrel Aviation Services", "Hangar 6, Municipal Airport", "", "Bozeman", "MT", 59718, 0, 406,
     "Paul Anders", "PROSPE", "30", 80, "Met at the chamber breakfast; wants a quote for hangar Wi-Fi."},
    {"LAKESD", "Lakeside Realty Group", "2025 Shoreline Dr", "", "Duluth", "MN", 55802, 1416, 218, "Karen Nyberg",
     "ACTIVE", "30", 65, ""},
    {"LANTRN", "Lantern Press Publishing", "56 Printers Row", "", "Providence", "RI", 2903, 0, 401, "Oliver Grant",
     "ACTIVE", "30", 70, ""},
    {"MAPLE", "Maple Leaf Accounting", "730 State St", "Suite 5", "Albany", "NY", 12207, 0, 518, "Janet Fairbanks",
     "ACTIVE", "15", 75, "Tax season: no changes to their systems from February to April 15."},
    {"MERIDN", "Meridian Physical Therapy", "1811 Wellness Way", "", "Richmond", "VA", 23220, 6102, 804,
     "Carlos Ortega", "ACTIVE", "30", 70, ""},
    {"MILLRC", "Millrace Brewing Company", "12 Mill Race Rd", "", "Ithaca", "NY", 14850, 0, 607, "Heather Quinn",
     "ACTIVE", "30", 60, ""},
    {"NORTHS", "Northstar Credit Union", "400 N Broadway", "", "Fargo", "ND", 58102, 4780, 701, "Brian Halvorsen",
     "ACTIVE", "30", 90, "Every visit needs a signed access form at the front desk."},
    {"OAKMNT", "Oakmont Senior Living", "2600 Oakmont Cir", "", "Lexington", "KY", 40509, 0, 859, "Patricia Moore",
     "INACTI", "30", 65, "Moved their IT in-house; may call us for special projects."},
    {"ORCHRD", "Orchard Valley Farms", "Route 9, Box 140", "", "Yakima", "WA", 98901, 0, 509, "Henry Takahashi",
     "ACTIVE", "60", 55, ""},
    {"PINNAC", "Pinnacle Engineering Group", "1100 Summit Ave", "Suite 800", "Spokane", "WA", 99201, 3309, 509,
     "Laura Brennan", "ACTIVE", "30", 95, ""},
    {"QUARRY", "Quarry Hill Stoneworks", "63 Quarry Hill Rd", "", "Barre", "VT", 5641, 0, 802, "Angelo Bianchi",
     "PROSPE", "30", 60, ""},
    {"RIVRBD", "Riverbend Animal Hospital", "5 River Bend Rd", "", "Missoula", "MT", 59801, 0, 406, "Dr. Nora Whitaker",
     "ACTIVE", "30", 70, ""},
    {"SADDLE", "Saddleback Outfitters", "1875 Canyon Rd", "", "Santa Fe", "NM", 87501, 0, 505, "Luis Montoya", "REFERR",
     "30", 60, "Referred by Cascade Outdoor Supply."},
    {"SILVER", "Silverline Electric", "240 Foundry St", "", "Chattanooga", "TN", 37402, 1120, 423, "Greg Patterson",
     "ACTIVE", "15", 65, ""},
    {"SUMMIT", "Summit Orthodontics", "3300 Peak Plaza", "Suite 210", "Olympia", "WA", 98501, 0, 360,
     "Dr. Ian McAllister", "ACTIVE", "30", 85, ""},
    {"TIMBER", "Timberline Furniture", "810 Sawmill Rd", "", "Tupelo", "MS", 38801, 0, 662, "Wanda Carter", "CLOSED",
     "30", 55, ""},
    {"WILLOW", "Willow Creek Florist", "19 Willow Creek Plaza", "", "Lawrence", "KS", 66044, 2290, 785, "Beth Sorensen",
     "ACTIVE", "DR", 50, "Valentine's week and Mother's Day week: emergencies only."},
    {"WESTGT", "Westgate Auto Repair", "6120 Westgate Blvd", "", "Omaha", "NE", 68106, 0, 402, "Ray Dombrowski",
     "ACTIVE", "2T", 55, ""},
    {"ZEPHYR", "Zephyr Travel Agency", "47 Depot St", "", "Durango", "CO", 81301, 0, 970, "Stella Marinos", "PROSPE",
     "30", 65, ""},
};

// Codes stand here in full, up to eight characters, while Clients holds the first six: "REFERRAL"
// here is "REFERR" there. A new code must still differ from the others within its first six
// characters, or clients of the two could not be told apart.
constexpr StatusSeed Statuses[] = {
    {"ACTIVE"}, {"PROSPECT"}, {"HOLD"}, {"CLOSED"}, {"INACTIVE"}, {"REFERRAL"},
};

// Client rows refer to these codes by their text, and the checks below compare lengths and counts,
// not the references. A code renamed here therefore has to be renamed in Clients as well.
constexpr TermsSeed Terms[] = {
    {"DR", "Due on receipt"}, {"10", "Net 10 days"}, {"15", "Net 15 days"},        {"30", "Net 30 days"},
    {"45", "Net 45 days"},    {"60", "Net 60 days"}, {"2T", "2% 10 days, net 30"}, {"CD", "Cash on delivery"},
};

// This list and the six after it may grow or shrink freely, since Kinds takes their sizes from the
// arrays themselves. Each text has to stay within 50 characters, which seedsFit() checks through
// Kinds, so a list not entered there would go unchecked.
constexpr const char* NetworkJobs[] = {
    "Site survey and cable plan",           "Pulled cable to front offices", "Installed and labelled patch panel",
    "Configured router and firewall rules", "Set up wireless access points", "Traced intermittent network outage",
    "Replaced failed network switch",
};
constexpr const char* WebsiteJobs[] = {
    "Meeting on page layout and content", "Drafted home page and contact form",     "Updated product pages",
    "Fixed broken links after page move", "Set up site hosting and domain records", "Reviewed site changes with owner",
};
constexpr const char* AccountingJobs[] = {
    "Installed accounting software on two PCs", "Converted chart of accounts",
    "Imported customer and vendor lists",       "Balanced opening figures with bookkeeper",
    "Trained office staff on invoicing",        "Month-end close support",
    "Set up payroll tables for new year",
};
constexpr const char* DatabaseJobs[] = {
    "Requirements meeting with office manager",
    "Designed record layouts and keys",
    "Wrote data entry screens",
    "Wrote monthly summary report",
    "Loaded data from old system",
    "Fixed report totals for partial months",
    "Added search by customer name",
};
constexpr const char* SupportJobs[] = {
    "Monthly maintenance visit",
    "Backups checked, test restore done",
    "Removed virus from reception PC",
    "Printer jam and driver reinstall",
    "Replaced hard disk in server",
    "Phone support: password reset",
    "Upgraded memory in three workstations",
    "Installed software updates",
};
constexpr const char* PointOfSaleJobs[] = {
    "Installed cash register software", "Set up receipt printer and cash drawer",
    "Entered price list and tax rates", "Trained counter staff",
    "Fixed end-of-day report totals",
};
constexpr const char* TrainingJobs[] = {
    "Prepared training handouts",
    "Word processing class for staff",
    "Spreadsheet class for staff",
    "One-on-one session with new hire",
};

// The size is taken here because a ProjectKind keeps only a pointer to the first text, from which
// the length can no longer be found. The list must be named twice in a row, once for the pointer
// and once for the size; a mismatch would give a count that belongs to another list.
constexpr ProjectKind Kinds[] = {
    {"Office network installation", NetworkJobs, static_cast<int>(std::size(NetworkJobs))},
    {"Website redesign", WebsiteJobs, static_cast<int>(std::size(WebsiteJobs))},
    {"Accounting system setup", AccountingJobs, static_cast<int>(std::size(AccountingJobs))},
    {"Customer database", DatabaseJobs, static_cast<int>(std::size(DatabaseJobs))},
    {"Monthly support contract", SupportJobs, static_cast<int>(std::size(SupportJobs))},
    {"Point-of-sale system", PointOfSaleJobs, static_cast<int>(std::size(PointOfSaleJobs))},
    {"Staff computer training", TrainingJobs, static_cast<int>(std::size(TrainingJobs))},
};

constexpr size_t length(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// Every text fits its field, so nothing is cut when the records are made.
constexpr bool seedsFit() {
  for (const ClientSeed& c : Clients) {
    // State and terms must be exactly two characters, so an empty one fails too; the other texts
    // have only an upper limit and may be empty. The limits are those noted at the fields of
    // ClientSeed and have to change together with them.
    if (length(c.code) > 6 || length(c.name) > 30 || length(c.street) > 30 || length(c.address2) > 30 ||
        length(c.city) > 15 || length(c.state) != 2 || length(c.attention) > 25 || length(c.status) > 6 ||
        length(c.terms) != 2 || length(c.memo) > 300)
      return false;
  }
  for (const StatusSeed& s : Statuses)
    if (length(s.code) > 8) return false;
  for (const TermsSeed& t : Terms)
    if (length(t.code) > 7 || length(t.description) > 25) return false;
  for (const ProjectKind& k : Kinds) {
    if (length(k.description) > 30) return false;
    // Walks the list by its stored count. A count larger than the list would read past the array,
    // which is an error in a constant expression, so the build stops.
    for (int i = 0; i < k.jobCount; ++i)
      if (length(k.jobs[i]) > 50) return false;
  }
  return true;
}
// Forces seedsFit() to run in the compiler. The message does not say which text is too long, so
// look first at the row changed last.
static_assert(seedsFit(), "a demo text is longer than its field");

// Compares the characters, since == on two const char* would compare addresses, and equal texts
// may lie at different ones.
constexpr bool sameText(const char* a, const char* b) {
  size_t i = 0;
  for (; a[i] != '\0' && a[i] == b[i]; ++i) {}
  // The loop stops at the end of `a` or at the first difference, so the texts are equal only if
  // both end here. For "ACTIVE" and "ACT" it stops at 3, where 'I' meets the closing zero, and the
  // answer is false. Neither text is read past its end.
  return a[i] == b[i];
}

// Does not check `index`; callers must keep it below the number of clients, as totalProjects() and
// projectCount() do.
constexpr int projectsOf(size_t index) {
  const ClientSeed& c = Clients[index];
  // Prospects have to be sorted out first, because the next test would give them one project like
  // any other client that is not active.
  if (sameText(c.status, "PROSPE")) return 0;
  if (!sameText(c.status, "ACTIVE")) return 1;
  // Spreads the counts evenly without chance: rows 0, 1 and 2 get 1, 2 and 3 projects, and row 3
  // starts again at 1.
  return 1 + static_cast<int>(index % 3);
}

// With the present table, 28 active clients have 55 projects, five on hold, closed, inactive or
// referred have one each, and three prospects have none, which makes 60.
constexpr int totalProjects() {
  int n = 0;
  for (size_t i = 0; i < std::size(Clients); ++i) n += projectsOf(i);
  return n;
}

static_assert(std::size(Clients) == demo::ClientsCount);
static_assert(std::size(Statuses) == demo::StatusesCount);
static_assert(std::size(Terms) == demo::TermsCount);
// Changing a client's status or place can break this even when the number of clients stays the
// same. Making row 2 "HOLD", for example, lowers its projects from 3 to 1 and the total to 58;
// ProjectsCount must then follow.
static_assert(totalProjects() == demo::ProjectsCount);

}  // namespace

// The spans point into constants that live as long as the program, so callers may keep them. The
// order is that of the table, and a position in this span is the index that projectCount()
// expects.
std::span<const ClientSeed> clients() { return Clients; }
std::span<const StatusSeed> statuses() { return Statuses; }
std::span<const TermsSeed> terms() { return Terms; }
std::span<const ProjectKind> projectKinds() { return Kinds; }
// An index past the last client gives 0 instead of reading beyond the table.
int projectCount(size_t index) { return index < std::size(Clients) ? projectsOf(index) : 0; }

}  // namespace hwdata::demo
