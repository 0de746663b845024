// Saves a return invoice from the dataset DS (fields IDR, CENA, KOL and the control fields).
begin
  ImportReturnInvoice(FromOrg, ToStorage, DS, 'ID_ROW=IDR;PRICE=CENA,QUANTITY=KOL', Controls, Shipped, 'VZ',
    EncodeDate(2026, 11, 20), 'R-15');
end.
