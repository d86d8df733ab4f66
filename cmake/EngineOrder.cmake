# The order of the engine's areas, declared once. An area includes only itself
# and the areas before it; a lower area that needs something of a later one
# asks through a provider, never by an include. The build collects the engine
# from this list, and the layer check (CheckLayers.cmake) tests every include
# against it and refuses a folder under src/ that is not in it: a new area
# takes its place here first.
#
# An entry is a folder of src/ ("sales") or one folder inside it
# ("finance/transfers"). A file belongs to the longest entry its path starts
# with, so a module of an area can sit earlier than the rest of its area:
# invoices read the company's bank accounts of the transfers, while the bank
# statements, settlements and cash desks of finance read invoices and
# purchases and hand their documents to the KPiR.
set(VENDARO_ENGINE_AREAS
  core       # database layer, drafts, log, encryption, mail, administration, users and rights
  masterdata # company, owners, contractors, registries, program and tax settings, indicators, rates
  stock      # products, price lists, stock valuation
  finance/transfers # transfers and the company's bank accounts
  finance/arrears   # statutory late-payment interest rates
  sales      # sales invoices, their XML, numbering and KSeF codes
  purchases  # purchases and vehicles
  ksef       # KSeF client, settings, sessions, sending and outbox, the purchase inbox
  gateways   # the ministry's JPK upload and e-Declarations gateways (sign with the KSeF signers)
  tax        # VAT register, JPK files, PIT
  ledger     # KPiR
  tax/pit    # PIT advances: they read the KPiR
  tax/pitreturns # the advance transfer and the annual settlement's print
  finance    # bank statements, settlements and debts, cash desks
  books      # full accounting
  assets payroll trips bdo documents projects import services)

# The folders of src/ that hold the engine's areas, each once.
set(VENDARO_ENGINE_TOP_FOLDERS)
foreach(_vendaro_area IN LISTS VENDARO_ENGINE_AREAS)
  string(REGEX REPLACE "/.*" "" _vendaro_top "${_vendaro_area}")
  list(APPEND VENDARO_ENGINE_TOP_FOLDERS "${_vendaro_top}")
endforeach()
list(REMOVE_DUPLICATES VENDARO_ENGINE_TOP_FOLDERS)

# The area of each window folder (src/windows/<folder>): its windows include
# the engine and the window folders of that area and the areas before it.
# New folders go one a line, so that modules added side by side do not meet
# on one line.
set(VENDARO_WINDOWS_AREAS
  drafts=core schemas=core users=masterdata
  admin=masterdata login=masterdata company=masterdata contractors=masterdata
  indicators=masterdata masterdata=masterdata owners=masterdata rates=masterdata
  settings=masterdata taxsettings=masterdata
  stock=stock
  transfers=finance/transfers
  sales=sales
  proformas=sales
  recurring=sales
  purchases=purchases
  ksef=ksef
  gateways=gateways
  vatregister=tax
  jpkvat=tax
  opening=tax/pit
  pitreturns=tax/pitreturns
  pit=tax/pitreturns
  ledger=ledger
  statements=finance
  cashdesk=finance
  settlements=finance
  assets=assets)

# Window includes against the order, each "file|included header". They wait
# for the provider catalogue; the check fails on any other, and on an entry
# here that no longer matches, so the list only shrinks.
set(VENDARO_WINDOWS_ORDER_EXCEPTIONS
  "src/windows/purchases/PurchaseFormReactions.cpp|ksef/inbox/KsefInboxContractors.h"
  "src/windows/purchases/PurchaseWindows.cpp|ksef/inbox/KsefInboxRepository.h"
  "src/windows/purchases/PurchasesForm.cpp|ksef/inbox/KsefInboxContractors.h"
  "src/windows/purchases/PurchasesForm.h|ksef/inbox/KsefContractorImport.h"
  "src/windows/sales/InvoicesCommands.cpp|ksef/settings/KsefSettingsRepository.h"
  "src/windows/sales/InvoicesFormLayout.cpp|windows/ksef/KsefOfflineForm.h"
  "src/windows/sales/InvoicesKsef.cpp|ksef/inbox/KsefServiceInvoiceGateway.h"
  "src/windows/sales/InvoicesKsef.cpp|ksef/outbox/KsefOutbox.h"
  "src/windows/sales/InvoicesKsef.cpp|ksef/settings/KsefSettingsRepository.h"
  "src/windows/sales/InvoicesKsef.cpp|windows/ksef/KsefArea.h"
  "src/windows/taxsettings/TaxSettingsForm.h|ledger/booksyear/BooksYear.h")
