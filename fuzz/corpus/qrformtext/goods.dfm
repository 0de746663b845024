object GoodsForm: TGoodsForm
  Left = 0
  object QuickRep1: TQuickRep
    Page.Orientation = poPortrait
    Page.Values = (100.0 2970.0 150.0 2100.0 100.0 100.0 0.0)
    ReportTitle = #1058#1086#1074#1072#1088#1099
    object TitleBand: TQRBand
      Height = 40
      BandType = rbTitle
      object QRLabelTitle: TQRLabel
        Left = 10
        Top = 2
        Width = 200
        Height = 17
        Caption = 'Прайс-' +
          'лист'
        Font.Style = [fsBold]
      end
    end
    object DetailBand: TQRBand
      Top = 50
      Height = 20
      BandType = rbDetail
      object QRDBTextName: TQRDBText
        Width = 200
        Height = 17
        DataField = 'NAME'
      end
    end
  end
  object Source: TDataSource
    DataSet = Goods
  end
end
