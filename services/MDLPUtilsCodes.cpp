#include "services/MDLPUtilsCodes.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsWords.h"

namespace TMDLPUtils {

const TCodeName WithdrawalTypes[22] = {
    {u"6", u"Выборочный контроль"},
    {u"7", u"Таможенный контроль"},
    {u"8", u"Федеральный надзор"},
    {u"9", u"В целях клинических исследований"},
    {u"10", u"В целях фармацевтической экспертизы"},
    {u"11", u"Недостача"},
    {u"12", u"Отбор демонстрационных образцов"},
    {u"13", u"Списание без передачи на уничтожение"},
    {u"14", u"Вывод из оборота КИЗ, накопленных в рамках эксперимента"},
    {u"15", u"Производственный брак"},
    {u"16", u"Списание разукомплектованной потребительской упаковки"},
    {u"17", u"Производство медицинских изделий"},
    {u"18", u"Производство медицинских препаратов"},
    {u"19", u"Отбор контрольных образцов в рамках процесса контроля качества"},
    {u"20", u"Отбор архивных образцов"},
    {u"21", u"Хищение"},
    {u"22", u"Автоматическое списание по истечению срока годности"},
    {u"23", u"Списание при отсутствии информации о приемке"},
    {u"24", u"Экспорт вне РФ"},
    {u"26", u"Предоставлении гуманитарной помощи"},
    {u"27", u"Перемещение в карантинную зону"},
    {u"28", u"Cамостоятельное уничтожение"},
};
const TCodeName WithdrawalReasons[16] = {
    {u"1", u"Выведен из оборота по причине списания"},
    {u"2", u"Выведен из оборота в результате реэкспорта"},
    {u"3", u"Выведен из оборота в результате отбора образцов"},
    {u"4", u"Выведен из оборота в результате выдачи для оказания мед. помощи"},
    {u"5", u"Выведен из оборота в результате выдачи для оказания мед. помощи"},
    {u"6", u"Выведен из оборота в результате отгрузки езарегистрированному участнику"},
    {u"7", u"Выведен из оборота в результате выборочного контроля"},
    {u"8", u"Выведен из оборота в результате отгрузки ЕАЭС"},
    {u"9", u"Выведен из оборота в результате розничной продажи"},
    {u"10", u"Выведен из оборота в результате экспорта"},
    {u"11", u"Выведен из оборота в целях клинических исследований"},
    {u"12", u"Выведен из оборота в результате отпуска по документам"},
    {u"13", u"Выведен из оборота по причине экспорта вне РФ"},
    {u"14", u"Выведен из оборота по причине списания при инвентаризации"},
    {u"15", u"Выведен из оборота в результате перемещения в карантинную зону"},
    {u"16", u"Выведен из оборота по причине списания при отсутствии информации согласно БП"},
};
const TCodeName EmissionTypes[3] = {
    {u"1", u"Собственное производство"},
    {u"2", u"Контрактное производство"},
    {u"3", u"Иностранное производство"},
};
const TCodeName DestructionTypes[3] = {
    {u"1", u"По решению владельца"},
    {u"2", u"По решению Росздравнадзора"},
    {u"3", u"По решению суда"},
};
const TCodeName DestructionReasons[7] = {
    {u"1", u"Недоброкачественный ЛП"},
    {u"2", u"Контрафактный ЛП"},
    {u"3", u"Фальсифицированный ЛП"},
    {u"4", u"ЛП, утративший потребительские свойства"},
    {u"5", u"ЛП с истекшим сроком годности"},
    {u"6", u"ЛП, отозванный производителем/держателем регистрационного удостоверения"},
    {u"7", u"ЛП, исключенный из Государственного реестра лекарственных средств"},
};
const TCodeName SGTINStatuses[54] = {
    {u"marked", u"Ожидает выпуска"},
    {u"lp_sampled", u"Отобран образец"},
    {u"moved_for_disposal", u"Передан на уничтожение"},
    {u"disposed", u"Уничтожен"},
    {u"out_of_circulation", u"Выведен из оборота"},
    {u"transfered_to_owner", u"Ожидает подтверждения получения собственником"},
    {u"shipped", u"Отгружен в РФ"},
    {u"arrived", u"Ввезен на территорию РФ"},
    {u"declared", u"Задекларирован"},
    {u"in_circulation", u"В обороте"},
    {u"in_realization", u"Отгружен"},
    {u"paused_circulation", u"Оборот приостановлен"},
    {u"in_sale", u"Продан в розницу"},
    {u"in_discount_prescription_sale", u"Отпущен по льготному рецепту"},
    {u"in_medical_use", u"Выдан для медицинского применения"},
    {u"relabeled", u"Перемаркирован"},
    {u"reexported", u"Реэкспорт"},
    {u"released_contract", u"Ожидает передачи собственнику"},
    {u"released_foreign", u"Ожидает отгрузки в РФ"},
    {u"moved_to_unregistered", u"Отгружен на незарегистрированное место деятельности"},
    {u"expired", u"Срок годности истек"},
    {u"change_owner", u"Ожидает подтверждения смены собственника"},
    {u"change_owner_state_gov", u"Ожидает подтверждения получения новым владельцем"},
    {u"confirm_return_paused", u"Ожидает подтверждения возврата приостановленных лекарственных препаратов"},
    {u"experiment_outbound", u"Выведен из оборота (накопленный в рамках эксперимента)"},
    {u"in_partial_medical_use", u"Частично выдан для медицинского применения"},
    {u"in_partial_sale", u"Частично продан в розницу"},
    {u"in_partial_discount_prescription_sale", u"Частично отпущен по льготному рецепту"},
    {u"moved_to_eeu", u"Отгружен в ЕАЭС"},
    {u"moved_to_warehouse", u"Принят на склад из ЗТК"},
    {u"emission", u"Эмитирован"},
    {u"ofd_retail_error", u"Продан в розницу с использованием ККТ с ошибкой"},
    {u"ofd_discount_prescription_error", u"Отпущен по льготному рецепту с использованием ККТ с ошибкой"},
    {u"transferred_for_release", u"Ожидает подтверждения получения собственником до ввода в оборот"},
    {u"waiting_for_release", u"Ожидает ввода в оборот собственником"},
    {u"emitted", u"Эмитирован"},
    {u"marked_not_paid", u"Ожидает выпуска, не оплачен"},
    {u"released_foreign_not_paid", u"Ожидает отгрузки в РФ, не оплачен"},
    {u"expired_not_paid", u"Истек срок ожидания оплаты"},
    {u"emitted_paid", u"Эмитирован, готов к использованию"},
    {u"discount_prescription_error", u"Отпущен по льготному рецепту с отклонением оттребований в части выбытия ЛП"},
    {u"med_care_error", u"Отпущен для медицинского применения с отклонением от требований в части выбытия ЛП"},
    {u"declared_warehouse", u"Принят на склад из ЗТК"},
    {u"transferred_to_customs", u"Передан для маркировки в ЗТК"},
    {u"transferred_to_importer", u"Ожидает подтверждения импортером"},
    {u"in_arbitration", u"В арбитраже"},
    {u"waiting_confirmation", u"Ожидает подтверждения"},
    {u"transfer_to_production", u"Ожидает подтверждения возврата"},
    {u"waiting_change_property", u"Ожидает подтверждения корректировки"},
    {u"eliminated", u"Не использован"},
    {u"transferred_to_agent", u"Отгружен по агентскому договору"},
    {u"awaiting_return_confirmation", u"Ожидает подтверждения возврата иностранного ЛП"},
    {u"dispensing_by_document", u"Выдан по документам"},
    {u"in_partial_dispensing_by_document", u"Частично выдан по документам"},
};
const TCodeName SentTypes[4] = {
    {u"0", u"Прямой акцепт"},
    {u"1", u"Обратный акцепт"},
    {u"2", u"Вывод через ККМ"},
    {u"3", u"Вывод через РВ"},
};
const TCodeName DocIOStatuses[8] = {
    {u"1", u"Запрос получен"},
    {u"2", u"Запрос отправлен"},
    {u"3", u"Отказ получен"},
    {u"4", u"Отказ отправлен"},
    {u"5", u"Подтверждение получено"},
    {u"6", u"Подтверждено нами"},
    {u"7", u"Разукомплектовано"},
    {u"8", u"Извлечено из SSCC"},
};
const TCodeName ExitTypes[5] = {
    {u"1", u"Выбыл по документу"},
    {u"2", u"Продан в розницу"},
    {u"3", u"Выбыл через РВ"},
    {u"4", u"Выбыл для оказания мед.помощи"},
    {u"5", u"Выбыл по льготному рецепту"},
};

namespace {

const TCodeName* findMDLPCode(TCodeNameTable Table, QStringView Code)
{
    for (const TCodeName& e : Table) {
        if (e.CODE == Code)
            return &e;
    }
    return nullptr;
}

QString mdlpCodeName(TCodeNameTable Table, const QString& pType, bool TypeAndName)
{
    const TCodeName* e = findMDLPCode(Table, pType);
    if (!e)
        return pType + QStringLiteral(": ?");
    return TypeAndName ? pType + QStringLiteral(": ") + e->NAME.toString() : e->NAME.toString();
}

// The name of a numeric code; Missing when the list has no such code.
QString mdlpNumberText(TCodeNameTable Table, int Code, const QString& Missing)
{
    const TCodeName* e = findMDLPCode(Table, QString::number(Code));
    return e ? e->NAME.toString() : Missing;
}

// The codes of these lists are numbers: written into the SQL as they are.
QString mdlpDecodeSQL(TCodeNameTable Table, const QString& FieldName)
{
    QString sql = QStringLiteral(" decode(") + FieldName;
    for (const TCodeName& e : Table) {
        sql += u',';
        sql += e.CODE;
        sql += u',' + QuotedStr(e.NAME.toString());
    }
    return sql + u',' + FieldName + u')';
}

} // namespace

QString GetWithdrawalTypeName(const QString& pType, bool TypeAndName)
{
    return mdlpCodeName(WithdrawalTypes, pType, TypeAndName);
}

QString GetWithdrawalReasonName(const QString& pType, bool TypeAndName)
{
    return mdlpCodeName(WithdrawalReasons, pType, TypeAndName);
}

QString GetDESTRUCTIONTypeName(const QString& pType, bool TypeAndName)
{
    return mdlpCodeName(DestructionTypes, pType, TypeAndName);
}

QString GetDestructionReasonName(const QString& pType, bool TypeAndName)
{
    return mdlpCodeName(DestructionReasons, pType, TypeAndName);
}

QString GetEmissionTypeName(const QString& pType, bool TypeAndName)
{
    const QString name = mdlpNumberText(EmissionTypes, StrToIntDef(Trim(pType), 0), QString());
    if (name.isEmpty())
        return pType + QStringLiteral(": ?");
    return TypeAndName ? pType + QStringLiteral(": ") + name : name;
}

QString GetStatusSGTINText(const QString& status)
{
    const TCodeName* e = findMDLPCode(SGTINStatuses, status);
    return e ? e->NAME.toString() : status;
}

QString GetSentTypeText(int SENT_TYPE)
{
    return SENT_TYPE == -1 ? QString() : mdlpNumberText(SentTypes, SENT_TYPE, QString::number(SENT_TYPE));
}

QString GetSentTypeTextSQL(const QString& FieldName)
{
    return mdlpDecodeSQL(SentTypes, FieldName);
}

QString GetDOCIOStatusText(int IO_STATUS)
{
    return mdlpNumberText(DocIOStatuses, IO_STATUS, QString());
}

QString GetDocIOStatusTextSQL(const QString& FieldName)
{
    return mdlpDecodeSQL(DocIOStatuses, FieldName);
}

QString GetExitTypeText(int EXIT_TYPE)
{
    return mdlpNumberText(ExitTypes, EXIT_TYPE, QString::number(EXIT_TYPE));
}

} // namespace TMDLPUtils
